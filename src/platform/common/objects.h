#pragma once
// The platform objects behind the opaque handles of window.h and display.h. Their common part
// (message queue, memory surfaces, palettes) is shared by both backends; what only a backend
// knows hangs off `native`. Each backend defines the hooks at the bottom.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/window.h"

namespace zev::platform {

struct Window {
  std::string title;
  int32_t width = 0;
  int32_t height = 0;
  bool fullScreen = false;
  std::span<const uint8_t> icon;  // PNG bytes of a program resource, valid for the whole run
  WindowProcedure procedure = nullptr;
  void* context = nullptr;
  void* native = nullptr;
  bool placed = false;       // a windowed position and size from an earlier run
  WindowPlacement placement;
  std::string displayChoices;  // see WindowConfig
};

struct Palette {
  Display* display = nullptr;
  PaletteEntry entries[256] = {};
};

struct Surface {
  Display* display = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  std::vector<uint8_t> pixels;
  Palette* palette = nullptr;
  bool primary = false;
  Surface* backBuffer = nullptr;  // primary only
  bool locked = false;
  bool lost = false;
  // Primary only: what changed since the backend last showed it, rows [top, bottom) and the
  // columns [left, right) that hold the changes (empty: top >= bottom), and whether its palette
  // did. The backend clears both once it has shown them.
  Rect unshown = {0, 0, 0, 0};
  bool paletteUnshown = false;
};

struct Display {
  Window* window = nullptr;
  bool exclusive = false;
  bool modeSet = false;
  DisplayMode mode = {};
  Surface* primary = nullptr;
  std::vector<std::unique_ptr<Surface>> surfaces;
  std::vector<std::unique_ptr<Palette>> palettes;
  bool vsyncNextChange = false;  // a vertical-blank wait asked the next screen change to wait
  // Whether the backend reads the primary's `unshown` rows; one that does not is told only that
  // something changed, which spares blits into the primary the search for the changed columns.
  bool readsUnshown = true;
  void* native = nullptr;
};

// The one window of the process (the game has exactly one).
Window* currentWindow();

// --- hooks each backend provides ---
// Moves the system's pending events into the message queue (postMessage).
void backendGatherEvents();
bool backendCreateWindow(Window& window);
bool backendWindowPlacement(WindowPlacement& out);
void backendDestroyWindow(Window& window);
std::vector<DisplayMode> backendDisplayModes();
bool backendCreateDisplay(Display& display);
void backendReleaseDisplay(Display& display);
int32_t backendSetDisplayMode(Display& display, const DisplayMode& mode);
void backendRestoreDisplayMode(Display& display);
// The primary surface changed (fill or copy into it, or its palette): show it.
void backendPrimaryChanged(Display& display, Surface& primary);
int32_t backendWaitVerticalBlank(Display& display, VerticalBlank which);

}  // namespace zev::platform
