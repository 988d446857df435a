#pragma once
// The game's window as the player left it (full screen or not, and the window's place and
// size), kept in a file of its own in the per-user folder; the settings file stays as it is.

#include "platform/window.h"

namespace zev {

constexpr const char* WINDOW_FILE_NAME = "zevgame-window";
// What the display backend found out about each display (how it presents best), its own format.
constexpr const char* DISPLAY_CHOICES_FILE_NAME = "zevgame-display";

struct RememberedWindow {
  bool valid = false;
  platform::WindowPlacement placement;
  // Whether the settings asked for a window when it was kept: once the player changes that in
  // the settings dialog, the settings win again.
  bool settingsWindowed = false;
};

RememberedWindow loadWindowMemory();
// A failure to keep it costs nothing but the place of the window; it is not reported.
void saveWindowMemory(const platform::WindowPlacement& placement, bool settingsWindowed);

}  // namespace zev
