// The main program's own message texts (its string table), by id. Templates are printf templates
// with narrow %s / %i.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app_text {

enum Id : int {
    kOleFailed = 103,
    kSocketsFailed = 104,
    kEditorCaption = 157,
    kModeToolbarCaption = 360,
    kEditMenu = 406,
    kChangedOnDisk = 510,
    kOpeningPrograms = 1013,
    kInitFormat = 1014,
    kUnknownFile = 1015,
    kStopBeforeExit = 1016,
    kOutputCaption = 1032,
    kHelpCaption = 1034,
    kAlreadyRunning = 1035,
    kExecName = 1037,
    kStopNeedsOperator = 1040,
};

// The text of an id; "" for an id the table does not hold.
const char* Text(int id);

// What a second start says (string kAlreadyRunning and more): the running instance's process id
// (0: unknown) and how to end it so that it keeps its unsaved changes, the program file handed to
// it (empty: none), and whether a run that was asked for (/test) was not made.
std::string AlreadyRunningText(uint32_t processId, const std::string& handedFile, bool runRefused);

// A copy kept at an earlier end on a signal, in the output pane (its path).
inline constexpr const char* kKeptCopyLine = "Neuložené změny z dřívějšího ukončení jsou uchovány v %s";
// After a copy that does not stand beside its program in the question's list (the program).
inline constexpr const char* kKeptCopyOfProgram = " (program %s)";
// Then when the copy was kept (the time), and whether its program was saved after it (the time of
// that save).
inline constexpr const char* kKeptCopyKeptAt = ", uchována %s";
inline constexpr const char* kKeptCopySavedAfter = "; program byl uložen později (%s)";
inline constexpr const char* kKeptCopyNotSavedAfter = "; program od té doby uložen nebyl";
// The question offering those copies to be brought back (their lines).
inline constexpr const char* kKeptCopiesQuestion =
    "Při dřívějším ukončení zůstaly neuložené změny programů uchovány v kopiích:\n\n%s\n"
    "Vrátit je do jejich programů?\n\nAno: program se otevře s textem kopie jako neuloženou změnou (z více "
    "kopií jednoho programu s tou nejnovější); kopie se smaže, až program uložíte. Kopie starší než "
    "později uložený program se vrátí, jen potvrdíte-li to u ní zvlášť.\n"
    "Ne: kopie zůstanou a nabídnou se znovu při příštím spuštění.";
// After "Ano", for a copy older than its program's file (the copy, when it was kept, the program,
// when it was saved).
inline constexpr const char* kOlderKeptCopyQuestion =
    "Kopie %s byla uchována %s, program %s však byl uložen později (%s).\n\n"
    "Otevřít program s textem této starší kopie jako neuloženou změnou? Jejím uložením by se text "
    "uložený později nahradil.\n\nNe: kopie zůstane a nabídne se znovu při příštím spuštění.";
// The program's own settings could not be written (the file, the cause).
inline constexpr const char* kSettingsNotSaved =
    "Nastavení programu nelze uložit do souboru %s: %s.\n\nZměny nastavení z tohoto sezení (otevřené "
    "programy, vzhled okna, záznam uchovaných kopií) nejsou uloženy.";
// A copy brought back (the program, the copy).
inline constexpr const char* kKeptCopyBroughtBack =
    "Program %s je otevřen s neuloženými změnami z kopie %s; kopie se smaže, až program uložíte.";
// A copy not brought back now (another of its program's was, or the program has changes of its own).
inline constexpr const char* kKeptCopyWaits = "Kopie %s zůstává uchována a nabídne se při příštím spuštění.";
// The program was saved with a copy's text (the copy).
inline constexpr const char* kKeptCopyRemoved = "Program je uložen se změnami z kopie %s; kopie je smazána.";
inline constexpr const char* kKeptCopyNotRemoved =
    "Program je uložen se změnami z kopie %s, kopii se však nepodařilo smazat: %s";

// The earlier content of a file whose write an end of the program cut short, in the output pane
// (the copy's path).
inline constexpr const char* kInterruptedWriteLine =
    "Zápis souboru byl přerušen ukončením programu; jeho dřívější obsah je uchován v %s";
// The box naming those copies (their paths, one a line).
inline constexpr const char* kInterruptedWritesNotice =
    "Při dřívějším ukončení programu byl přerušen zápis souborů, které proto mohou být poškozené. Jejich "
    "dřívější obsah je uchován v kopiích:\n\n%s\nSoubor sám může být i celý: zápis mohl skončit dřív, než "
    "se kopie smazala, nebo ještě nezačal. Porovnejte ho s kopií, než kopii smažete.\n"
    "Kopie se uvádějí při každém spuštění, dokud je nesmažete.";

// The INI file found outside the program's folder, whose plug-ins are used (its path, the folder).
inline constexpr const char* kIniElsewhere = "Použit soubor INI %s, který není ve složce programu %s.";
// The name of an untitled program.
inline constexpr const char* kUntitled = "[Bez názvu]";
inline constexpr const char* kNotDocked = "The DialogBar is not docked.";
// The program named on the command line cannot be found (its name as given).
inline constexpr const char* kProgramNotFound = "CNC program %s nebyl nalezen.";
// What it names cannot be looked at (its name, the system's cause: a folder on its way the user may
// not search, a loop of symbolic links, a name too long).
inline constexpr const char* kProgramUnreachable = "CNC program %s nelze otevřít: %s.";
// It names no file but something else (its name, what it is: one of the kinds below).
inline constexpr const char* kProgramNotAFile = "CNC program %s nelze otevřít: není to soubor, ale %s.";
inline constexpr const char* kKindFolder = "složka";
inline constexpr const char* kKindDevice = "zařízení";
inline constexpr const char* kKindFifo = "roura (FIFO)";
inline constexpr const char* kKindSocket = "soket";
inline constexpr const char* kKindOther = "zvláštní soubor";
// The program a /test start is to run is empty (its name).
inline constexpr const char* kProgramEmpty = "CNC program %s je prázdný: není co spustit.";
// A /test start names no program, or several (their number and names).
inline constexpr const char* kTestWithoutProgram =
    "Přepínač /test spouští program uvedený na příkazovém řádku a žádný uveden není: nic nebylo spuštěno.";
inline constexpr const char* kTestWithPrograms =
    "Přepínač /test spouští jeden program a na příkazovém řádku jich je uvedeno %i (%s): nic nebylo spuštěno.";
// A search of the find dialogs or of find next found nothing (the search text).
inline constexpr const char* kTextNotFound = "Text \"%s\" nebyl nalezen.";

}  // namespace app_text
