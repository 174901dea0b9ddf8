// The looks of the main program: the palette each look command (210 to 218) gives the frame.
#pragma once

#include <QPalette>

// The palette of a look on the Fusion style; an unknown id gives the default look (215). Every look
// keeps disabled texts distinct from enabled ones.
QPalette LookPalette(int id);
