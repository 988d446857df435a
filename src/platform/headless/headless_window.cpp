// Window and display of the headless backend: the primary surface is the readable screen.
#include "common/status.h"
#include "platform/common/classic_modes.h"
#include "platform/common/objects.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"

namespace zev::headless {

using detail::state;

std::vector<platform::DisplayMode> defaultDisplayModes() { return platform::classicDisplayModes(); }

void setDisplayModes(std::vector<platform::DisplayMode> modes) { state().modes = std::move(modes); }

namespace {
// Not owned: set by backendCreateDisplay, cleared by backendReleaseDisplay, and null in between.
// It lies outside State, so replacing the State does not clear it.
platform::Display* liveDisplay = nullptr;
}

// On failure out is left untouched. On success the pixels are moved out of the temporary image,
// while the 256 palette entries are copied.
bool captureScreen(Screen& out) {
  platform::ScreenImage image;
  if (!platform::captureScreen(liveDisplay, image)) return false;
  out.width = image.width;
  out.height = image.height;
  out.pixels = std::move(image.pixels);
  std::copy_n(image.palette, 256, out.palette);
  return true;
}

// Only sets the flag on each surface of the live display; no surface is removed or freed here.
void loseSurfaces() {
  if (!liveDisplay) return;
  for (auto& surface : liveDisplay->surfaces) surface->lost = true;
}

void setPumpHook(std::function<void()> hook) { state().pumpHook = std::move(hook); }

}  // namespace zev::headless

namespace zev::platform {

using headless::detail::state;

void backendGatherEvents() {
  // A changed screen is shown here, as the SDL backend shows it. Showing takes the monitor's
  // refresh: a change comes on screen one refresh after the last at the soonest. Paced by a wait
  // this costs nothing; with no pacing at all it is what keeps time moving, so that what waits
  // on the sound (a song's end, an effect's) ends as it would on a real machine.
  auto& s = state();
  if (s.screenChanged) {
    s.screenChanged = false;
    const int64_t shown = virtualShowingTime(s.now, s.lastShown);
    headless::detail::moveTime(shown - s.now);
    s.lastShown = shown;
  }
  // The hook may post messages (scripted keys), so it runs before the queue is looked at.
  if (auto& hook = s.pumpHook) hook();
}

bool backendCreateWindow(Window& window) {
  WindowPlacement& p = state().placement;
  // A window without a placement of its own gets one made from its width and height.
  p = window.placed ? window.placement : WindowPlacement{false, 0, 0, window.width, window.height};
  // Comes after the assignment so that the window's own flag wins over the one in a supplied
  // placement.
  p.fullScreen = window.fullScreen;
  return true;
}

bool backendWindowPlacement(WindowPlacement& out) {
  out = state().placement;
  return true;
}
void backendDestroyWindow(Window&) {}

std::vector<DisplayMode> backendDisplayModes() { return state().modes; }

bool backendCreateDisplay(Display& display) {
  headless::liveDisplay = &display;
  display.readsUnshown = false;  // its screen is read whole (captureScreen), never by rows
  return true;
}

void backendReleaseDisplay(Display& display) {
  // The comparison matters when a second display was created before the first is released: the
  // newer one stays live.
  if (headless::liveDisplay == &display) headless::liveDisplay = nullptr;
}

int32_t backendSetDisplayMode(Display&, const DisplayMode&) { return STATUS_OK; }
void backendRestoreDisplayMode(Display&) {}
void backendPrimaryChanged(Display&, Surface&) { state().screenChanged = true; }

int32_t backendWaitVerticalBlank(Display&, VerticalBlank) {
  const int64_t now = state().now;
  headless::detail::moveTime(nextVirtualFrame(now) - now);
  return STATUS_OK;
}

void showCursor(bool visible) { state().cursorVisible = visible; }

// A fixed size, independent of the list given to setDisplayModes and of the window's placement.
void screenSize(int32_t& width, int32_t& height) {
  width = 1280;
  height = 1024;
}

}  // namespace zev::platform
