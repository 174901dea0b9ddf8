// The machining calculator's string table.
#include "calc/calc_messages.h"

namespace {

// Keeps the calculator's message templates in a constant table and finds one by its id, returning
// the first match. The texts are string literals, so a returned pointer stays valid for the whole
// run and is not the caller's to free.
struct MessageEntry {
    int id;
    const char* text;
};

// The placeholders fix the number, order and types of the arguments a caller passes:
// kMsgArcSmallerThanTool takes the tool radius first, then the arc's, as OffsetArc passes them,
// and %s needs a C string.
constexpr MessageEntry kMessages[] = {
    {kMsgNoToolRadius, "Nelze zvolit korekci - nebyl definován průměr nástroje (M6 D... T...)."},
    {kMsgContourStartsWithArc, "Korekci nelze začít obloukem."},
    {kMsgArcChordTooLong, "Špatně zadaný střed kruhové interpolace XZ\nPočátek X = %g Z = %g | Konec X = %g Z = %g\n"
                          "Delta (%g) > 2*R (%g)"},
    {kMsgArcCentreNotEquidistant,
     "Špatně zadaný střed kruhové interpolace XZ\nPočátek X = %g Z = %g\nStřed CX = %g CZ = %g\n"
     "Konec X = %g Z = %g\nR1 = %g  !=  R2 = %g\n(Absolutní souřadnice mm)"},
    {kMsgArcSmallerThanTool, "Korekce: Špatně zadaný nástroj nebo kontura.\nOblouk má menší poloměr než nástroj.\n"
                             "Poloměr nástroje %g, poloměr oblouku %g."},
    {kMsgToolDoesNotFit, "Korekce: nástroj s poloměrem %g se do kontury nevejde, dráha by zasáhla do obrobku.\n%s"},
    {kMsgDumpProgress, "Debug: Dump pre-calc math, line %i... (ESC to cancel)"},
    {kMsgCancelledByUser, "Kompilace zrušena uživatelem."},
    {kMsgSpecialFunctionInContour, "Korekce G41/G42 není dovolena. Použijte G40 před voláním funkce."},
    {kMsgThreadWithoutLead, "Chybí stoupání závitu K."},
    {kMsgNoWorker, "Výpočet nelze spustit - není připojen pracovní modul stroje."},
    {kMsgDumpNotWritten, "Soubor %s nelze zapsat: %s."},
};

}  // namespace

const char* CalcMessageText(int id)
{
    // The ids have gaps, so they cannot index the table; a linear search leaves the entries free
    // to stand in any order.
    for (const MessageEntry& entry : kMessages)
        if (entry.id == id)
            return entry.text;
    // An id in a gap, such as 4502, matches no entry and ends here.
    return nullptr;
}
