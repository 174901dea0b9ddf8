// The string table of the tool chain library.
#include "toolchain/toolchain_messages.h"

#include <iterator>

namespace toolchain_text {
namespace {

// Looks up a message template by scanning a constant table, so the rows may stand in any order and
// the ids may have gaps.
struct Entry {
    int id;
    const char* text;
};

// A text's placeholders must keep the order and types noted beside its id in the header.
constexpr Entry kTable[] = {
    {kIniKeyMissing, "Chyba v .INI souboru (%s):\nKlíč %s pro příponu %s nenalezen. Soubory typu %s nelze spustit."},
    {kIniBadLine, "Chyba v .INI souboru (%s):\nChybný formát zápisu.\nSyntaxe:\n[%s]\n%s=Soubor,{CLSID}"},
    {kExtNotRegistered, "Soubor typu %s není registrován v .INI souboru (%s) pro spuštění"},
    {kLoading, "Načítá se %s..."},
    {kDriverNotOpened,
     "Chyba v .INI souboru (%s): Driver %s nelze otevřít.\nAktuální adresář: %s\nGetLastError() = %i"},
    {kOutOfMemory, "!!! Nedostatek paměti !!!"},
};

}  // namespace

const char* Text(int id)
{
    for (const Entry& entry : kTable) {
        if (entry.id == id)
            return entry.text;
    }
    // Empty rather than null, so the result is still a valid C string.
    return "";
}

}  // namespace toolchain_text
