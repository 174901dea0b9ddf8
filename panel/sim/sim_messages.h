// Texts the simulator's model shows the user through the platform's prompt seam, by their ids in
// the panel library's string table.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace sim {

inline constexpr std::string_view kMsgDxfReadError = "Chyba při čtení DXF souboru.\n%s\n";  // 7003
inline constexpr std::string_view kMsgStockBadData =
    "Soubor popisující obrobek neobsahuje správná data.\nPokusit se o opravu ?";                             // 5521
inline constexpr std::string_view kMsgStockNoConvert = "Obrobek se nepodařilo zkonvertovat z formátu DXF.";  // 5522
inline constexpr std::string_view kMsgStockReadError = "Chyba při čtení obrobku %s (%i).";                   // 5523
inline constexpr std::string_view kMsgStockSaveError = "Chyba při ukládání obrobku %s (%i)";                 // 5524
// A workpiece whose outline runs clockwise, read turned round.
inline constexpr std::string_view kMsgStockReversed =
    "Obrys obrobku v souboru %s běží po směru hodinových ručiček, obrobek je načten s obráceným obrysem.";
// Added to the save error for a workpiece file named as a DXF drawing.
inline constexpr std::string_view kStockNotADrawing =
    "Obrobek se ukládá jen jako soubor obrobku (.OBR); soubor s příponou .DXF by se četl jako výkres.";
// Added to the DXF read error for a tool drawing that has no cutting edge.
inline constexpr std::string_view kToolWithoutCutter = "Výkres nástroje neobsahuje břit.";

// Fills a template's "%s" with text and its "%i" with number.
std::string FormatMessage(std::string_view pattern, std::string_view text, int number = 0);
// Fills a template's "%s" marks with texts, in turn (a mark without a text left is dropped).
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> texts);

}  // namespace sim
