#pragma once
// The display modes a monitor of the game's era offered at 8 bits per pixel. Both backends offer
// exactly these: a mode is a virtual resolution, so any of them can be shown on any screen.

#include <vector>

#include "platform/display.h"

namespace zev::platform {

std::vector<DisplayMode> classicDisplayModes();

}  // namespace zev::platform
