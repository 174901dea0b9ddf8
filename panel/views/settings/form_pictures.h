// The pictures the settings pages are read by, drawn at run time in the panel's dark blue: the
// machine with the sizes its page edits, the six chuck types, the two tool orientations and the ten
// tool-tip positions. Used by the machine pages and the tools page.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace form_pictures {

inline constexpr int kChuckTypes = 6;
inline constexpr int kTipPositions = 10;

// The lathe: the work area's diameter D and length L from the chuck face, the reference point's X and
// Z, and the tailstock's quill length l, diameter d and point angle α.
QPixmap Machine();
// Chuck type 1 to 6 as the simulation puts it on the workpiece (the same outline), with its sizes
// named as the page's edits (L1, L2, D, S1, S2); an empty picture for another number.
QPixmap Chuck(int type);
// The sizes a chuck type is built from, as its picture names them: the page enables these edits.
enum ChuckDimension : unsigned { kChuckL1 = 1u, kChuckL2 = 2u, kChuckS1 = 4u, kChuckS2 = 8u, kChuckD = 16u };
// A set of ChuckDimension bits; 0 for a number that is no type.
unsigned ChuckDimensions(int type);
// The tool behind the axis (side 0) or in front of it (side 1), seen from above: where X grows and
// which way a G02 arc turns there.
QPixmap Orientation(int side);
// Tool-tip position 1 to 8: the cutting edge's nose with its imaginary tip point on the side the
// number gives (X up, Z to the right); 9 the nose centre; 10 a drill. A null icon for another number.
QIcon Tip(int position);

}  // namespace form_pictures
