// The main program's string table.
#include "app/app_messages.h"

#include <iterator>

namespace app_text {

namespace {

struct Entry {
    int id;
    const char* text;
};

constexpr Entry kTable[] = {
    {kOleFailed, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {kSocketsFailed, "Windows sockets initialization failed."},
    {kEditorCaption, "Editor"},
    {kModeToolbarCaption, "Režim"},
    {kEditMenu, "Edit"},
    {kChangedOnDisk, "Soubor\n%s\nbyl modifikován mimo %s.\nMá se otevřít modifikovaný soubor?"},
    {kOpeningPrograms, "Otevírání CNC programů..."},
    {kInitFormat, "Inicializace: %s"},
    {kUnknownFile, "[Neznámý soubor]"},
    {kStopBeforeExit, "Před ukončením %s prosím zastavte běh CNC programu."},
    {kOutputCaption, "Ladění"},
    {kHelpCaption, "Nápověda"},
    {kAlreadyRunning, "Zelvo je již spuštěn.\n\nOtevřete jeho okno. Pokud nereaguje, ukončete jej v terminálu příkazem \"pkill -x Zelvo\" (nebo \"pkill -KILL -x Zelvo\", když ani pak neskončí)."},
    {kExecName, "Režim Exec"},
};

}  // namespace

const char* Text(int id)
{
    for (const Entry& entry : kTable) {
        if (entry.id == id)
            return entry.text;
    }
    return "";
}

}  // namespace app_text
