// The main program's string table.
#include "app/app_messages.h"

#include <iterator>

#include "app/end_signals.h"
#include "toolchain/message_format.h"

namespace app_text {

namespace {

// Holds the program's fixed texts in a compile-time table and builds the longer notice for a
// second start. Text scans the table for an id and hands back the stored template as it is, so a
// caller whose text has %s must format it. AlreadyRunningText starts from one of those texts and
// appends the sentences its three arguments call for.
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
    {kAlreadyRunning, "Zelvo je již spuštěn."},
    {kExecName, "Režim Exec"},
    {kStopNeedsOperator, "Zastavení%s čeká na Start obsluhy, který bezobslužný běh dává jen v simulaci a s emulátorem "
                         "ovladače: ovladač %s řídí skutečný stroj."},
};

}  // namespace

const char* Text(int id)
{
    for (const Entry& entry : kTable) {
        if (entry.id == id)
            return entry.text;
    }
    // An empty string rather than a null pointer lets callers build a std::string from the result
    // without a check, as AlreadyRunningText does.
    return "";
}

std::string AlreadyRunningText(uint32_t processId, const std::string& handedFile, bool runRefused)
{
    std::string text = Text(kAlreadyRunning);
    if (processId != 0)
        text += host_text::Format(" Běží jako proces %u.", processId);
    // The file name goes in as an argument, so a percent sign in it is not read as a format.
    if (!handedFile.empty())
        text += host_text::Format("\n\nProgram %s byl předán spuštěnému Zelvu, které jej otevře.", handedFile.c_str());
    if (runRefused)
        text += "\n\nProgram nebyl spuštěn: běží jen v jednom Zelvu najednou.";
    text += "\n\nOtevřete jeho okno.";
    // The id fills both kill commands, with the grace time between them in whole seconds: 2500 ms
    // would read as 2.
    if (processId != 0) {
        // True to what the termination signals do: only a program that still handles its events
        // keeps its changes; a blocked one ends on the second request, keeping nothing.
        text += host_text::Format(
            " Nelze-li jej zavřít z jeho okna, ukončete jej v terminálu příkazem \"kill %u\": pokud ještě "
            "zpracovává své události, uchová neuložené změny programů v kopiích (.save) vedle nich, a kde to nejde, "
            "ve své složce dat. Je-li zablokované a neukončí se ani za %d s, ukončí jej ihned druhý \"kill %u\"; "
            "neuložené změny se pak neuchovají.",
            processId, end_signals::kGraceMs / 1000, processId);
    }
    return text;
}

}  // namespace app_text
