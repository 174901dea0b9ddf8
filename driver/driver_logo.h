// The PC driver's logo as the panel shows it.
#pragma once

#include "include/CVirtualDriver.h"

// An encoded PNG image that lives as long as the plug-in.
const DriverLogo* PcDriverLogo();
