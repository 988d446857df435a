// Window and display of the web backend: the primary surface is shown on the page's canvas, a
// display mode is the canvas's size (the page scales it up, sharp), and a vertical-blank wait is
// the display's next 60 Hz frame.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/status.h"
#include "platform/common/classic_modes.h"
#include "platform/common/objects.h"
#include "platform/common/virtual_time.h"
#include "platform/web/web_imports.h"
#include "platform/web/web_state.h"

namespace zev::web::detail {
namespace {

// What the canvas shows, to find the rows that changed.
struct Shown {
  platform::Display* display = nullptr;
  bool dirty = false;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height palette indices
  platform::PaletteEntry palette[256] = {};
  uint32_t colours[256] = {};   // the palette as RGBA words
  std::vector<uint32_t> rgba;   // the whole picture as the canvas takes it
};

Shown& shown() {
  static Shown s;
  return s;
}

void makeColours(Shown& s) {
  for (int i = 0; i < 256; ++i) {
    const platform::PaletteEntry& e = s.palette[i];
    // Bytes in memory: red, green, blue, alpha.
    s.colours[i] = uint32_t{e.red} | uint32_t{e.green} << 8 | uint32_t{e.blue} << 16 | 0xFF000000u;
  }
}

}  // namespace

void flushPicture() {
  Shown& s = shown();
  if (!s.dirty || !s.display || !s.display->primary) return;
  s.dirty = false;
  platform::Surface& p = *s.display->primary;
  // What the surface says changed since it was last shown; within it, only rows that differ go.
  const platform::Rect changed = p.unshown;
  const bool paletteChanged = p.paletteUnshown;
  p.unshown = {0, 0, 0, 0};
  p.paletteUnshown = false;
  bool all = false;
  if (p.width != s.width || p.height != s.height) {
    s.width = p.width;
    s.height = p.height;
    s.pixels.assign(static_cast<std::size_t>(p.width) * p.height, 0);
    s.rgba.assign(s.pixels.size(), 0);
    zev_web_canvas_size(p.width, p.height);
    all = true;
  }
  if (paletteChanged || all) {
    platform::PaletteEntry palette[256] = {};
    if (p.palette) std::copy_n(p.palette->entries, 256, palette);
    if (std::memcmp(palette, s.palette, sizeof palette) != 0) {
      std::copy_n(palette, 256, s.palette);
      makeColours(s);
      all = true;
    }
  }
  const int32_t top = all ? 0 : std::max(changed.top, 0);
  const int32_t bottom = all ? p.height : std::min(changed.bottom, p.height);
  int32_t first = -1, last = -1;
  for (int32_t y = top; y < bottom; ++y) {
    const uint8_t* from = p.pixels.data() + static_cast<std::size_t>(y) * p.pitch;
    uint8_t* was = s.pixels.data() + static_cast<std::size_t>(y) * p.width;
    if (!all && std::memcmp(from, was, static_cast<std::size_t>(p.width)) == 0) continue;
    std::memcpy(was, from, static_cast<std::size_t>(p.width));
    uint32_t* out = s.rgba.data() + static_cast<std::size_t>(y) * p.width;
    for (int32_t x = 0; x < p.width; ++x) out[x] = s.colours[from[x]];
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0)
    zev_web_present(reinterpret_cast<const uint8_t*>(s.rgba.data()), p.width, p.height, first, last - first + 1);
}

}  // namespace zev::web::detail

namespace zev::platform {

using web::detail::shown;
using web::detail::state;

void backendGatherEvents() {
  // Repeatable, a changed screen takes the monitor's refresh to be shown, as in the headless
  // backend (virtual_time.h).
  auto& s = state();
  if (s.repeatable && s.screenChanged) {
    s.screenChanged = false;
    const int64_t shownAt = virtualShowingTime(s.now, s.lastShown);
    web::detail::moveTime(shownAt - s.now);
    s.lastShown = shownAt;
  }
  if (auto& hook = s.frameHook) hook();
  web::detail::yieldIfLong();
  int32_t events[64];
  Window* window = currentWindow();
  for (int32_t n; (n = zev_web_take_key_events(events, 32)) > 0;) {
    for (int32_t i = 0; i < n; ++i)
      postMessage(window, events[2 * i] == 1 ? MessageType::KeyDown : MessageType::KeyUp, events[2 * i + 1]);
    if (n < 32) break;
  }
}

bool backendCreateWindow(Window&) { return true; }

// The page is always the whole "screen": its placement is of no use to the next visit.
bool backendWindowPlacement(WindowPlacement&) { return false; }
void backendDestroyWindow(Window&) {}

std::vector<DisplayMode> backendDisplayModes() { return classicDisplayModes(); }

bool backendCreateDisplay(Display& display) {
  shown() = {};
  shown().display = &display;
  return true;
}

void backendReleaseDisplay(Display& display) {
  if (shown().display == &display) {
    web::detail::flushPicture();
    shown().display = nullptr;
  }
}

int32_t backendSetDisplayMode(Display&, const DisplayMode&) { return STATUS_OK; }
void backendRestoreDisplayMode(Display&) {}

void backendPrimaryChanged(Display& display, Surface&) {
  if (shown().display != &display) return;
  shown().dirty = true;
  state().screenChanged = true;
}

int32_t backendWaitVerticalBlank(Display&, VerticalBlank) {
  if (state().repeatable) web::detail::moveTime(nextVirtualFrame(state().now) - state().now);
  web::detail::waitForDisplayFrame();
  return STATUS_OK;
}

void showCursor(bool visible) { zev_web_show_cursor(visible ? 1 : 0); }

void screenSize(int32_t& width, int32_t& height) {
  if (state().repeatable) {
    width = 1280;  // as the headless machine has it
    height = 1024;
    return;
  }
  zev_web_screen_size(&width, &height);
}

}  // namespace zev::platform
