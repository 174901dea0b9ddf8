// The panel worker's string table.
#include "panel/worker/worker_messages.h"

namespace worker_messages {

namespace {

struct Entry {
    int number;
    const char* text;
};

// Callers pass the arguments for these templates variadically, so the order and type of the
// conversions are a contract with each caller: kOutsideWorkArea takes six doubles (X, min, max,
// then Z, min, max), while kProgress takes one int. Changing a conversion here means changing the
// matching call as well.
constexpr Entry kTable[] = {
    {kArcCentre,
     "Špatně zadaný střed kruhové interpolace XZ\nPočátek X = %g Z = %g\nStřed CX = %g CZ = %g\nKonec X = %g Z = "
     "%g\nR1 = %g  !=  R2 = %g\n(Absolutní souřadnice mm)"},
    {kUserBreak, "Běh programu (debug mode) přerušen uživatelem"},
    {kProgress, "Test CNC programu: řádek %i... (ESC - přerušení)"},
    {kMissingReference, "Před obráběním proveďte nájezd do referenčního bodu."},
    {kOutsideWorkArea,
     "Pohyb nástroje mimo pracovní oblast stroje.\nX = %g  (min = %g, max = %g)\nZ = %g  (min = %g, max = "
     "%g)\n(Absolutní souřadnice mm)"},
    {kMissingFeed, "Nebyla definována rychlost posuvu F"},
    {kNoDriver, "Není připojen ovladač stroje, program nelze spustit."},
    {kNoQueue, "Nedostatek paměti pro frontu příkazů stroje."},
    {kSpindleStands, "Nelze obrábět - vřeteno se neotáčí"},
    {kTraceNotWritten, "Soubor %s nelze zapsat: %s."},
    {kSettingUnused, "%s Kontrola mezí pracovní oblasti je vypnutá, hodnota se nepoužije."},
    {kTitleContinuous, "Soustružení - CNC řízení - Kontinuální"},
    {kTitleBlockByBlock, "Soustružení - CNC řízení - Blok po bloku"},
    {kTitleHand, "Soustružení - Ruční řízení"},
    {kTitleSimulation, "Simulace soustružení"},
};

}  // namespace

// Returns a pointer to a string literal, valid for the whole run and not to be freed.
const char* Text(int number)
{
    // The first match wins, so a second entry with the same number would never be reached.
    for (const Entry& entry : kTable) {
        if (entry.number == number)
            return entry.text;
    }
    // For example 1034, which lies between two title numbers, has no entry and ends here.
    return nullptr;
}

}  // namespace worker_messages
