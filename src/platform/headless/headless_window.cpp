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
platform::Display* liveDisplay = nullptr;
}

bool captureScreen(Screen& out) {
  if (!liveDisplay || !liveDisplay->primary) return false;
  const platform::Surface& p = *liveDisplay->primary;
  out.width = p.width;
  out.height = p.height;
  out.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  for (int32_t y = 0; y < p.height; ++y)
    std::copy_n(p.pixels.data() + static_cast<std::size_t>(y) * p.pitch, p.width,
                out.pixels.data() + static_cast<std::size_t>(y) * p.width);
  for (int i = 0; i < 256; ++i) out.palette[i] = p.palette ? p.palette->entries[i] : platform::PaletteEntry{};
  return true;
}

void loseSurfaces() {
  if (!liveDisplay) return;
  for (auto& surface : liveDisplay->surfaces) surface->lost = true;
}

void setPumpHook(std::function<void()> hook) { state().pumpHook = std::move(hook); }

}  // namespace zev::headless

namespace zev::platform {

using headless::detail::state;

void backendGatherEvents() {
  // The hook may post messages (scripted keys), so it runs before the queue is looked at.
  if (auto& hook = state().pumpHook) hook();
}

bool backendCreateWindow(Window&) { return true; }
void backendDestroyWindow(Window&) {}

std::vector<DisplayMode> backendDisplayModes() { return state().modes; }

bool backendCreateDisplay(Display& display) {
  headless::liveDisplay = &display;
  return true;
}

void backendReleaseDisplay(Display& display) {
  if (headless::liveDisplay == &display) headless::liveDisplay = nullptr;
}

int32_t backendSetDisplayMode(Display&, const DisplayMode&) { return STATUS_OK; }
void backendRestoreDisplayMode(Display&) {}
void backendPrimaryChanged(Display&, Surface&) {}

int32_t backendWaitVerticalBlank(Display&, VerticalBlank) {
  int64_t now = state().now;
  int64_t next = (now / headless::COUNTS_PER_FRAME + 1) * headless::COUNTS_PER_FRAME;
  headless::detail::moveTime(next - now);
  return STATUS_OK;
}

void showCursor(bool visible) { state().cursorVisible = visible; }

void screenSize(int32_t& width, int32_t& height) {
  width = 1280;
  height = 1024;
}

}  // namespace zev::platform
