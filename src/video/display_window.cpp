/*
 * Opens the game's window, builds a display with its surfaces and a 256-entry palette on it, and
 * then serves fills, blits, palette changes and vertical-blank waits. open() runs registerClass,
 * createWindow and setUpDisplay in that order and undoes a partial result through close(). Callers
 * draw palette indexes on drawing_, and copyToScreen or stretchToScreen brings them to primary_.
 * The bits in state_ guard this order: until setUpDisplay has set DISPLAY_READY, the drawing and
 * palette methods refuse with STATUS_DISPLAY_NOT_READY. entries_ holds the current colours, which
 * applyGamma rewrites and setDimmed just reads.
 */
#include "video/display_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "common/status.h"
#include "platform/input_devices.h"
#include "platform/resources.h"

namespace zev {

// Black sits at 0, four ramps of ten shades (grey, blue, green, red) at 1 to 40, and a 6x6x6
// colour cube in steps of 51 from 41 on. The cube's own black, j = 0, would fall on entry 40,
// which the red ramp holds, so the cube loop starts at j = 1.
void buildInitialPalette(platform::PaletteEntry entries[256]) {
  // The multiples of 17 below 255 that are not multiples of 51.
  static const uint8_t ramp[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};
  for (int i = 0; i < 256; ++i) entries[i] = {0, 0, 0, 6};
  for (int i = 0; i < 10; ++i) {
    uint8_t v = ramp[i];
    entries[1 + i] = {v, v, v, 6};
    entries[11 + i] = {0, 0, v, 6};
    entries[21 + i] = {0, v, 0, 6};
    entries[31 + i] = {v, 0, 0, 6};
  }
  for (int index = 41; index < 256; ++index) {
    // For index 220, j is 180: 180 / 36 = 5, 180 / 6 % 6 = 0 and 180 % 6 = 0, which is pure red.
    // Index 255 has j = 215 and 5 in all three places, which is white.
    int j = index - 40;
    entries[index] = {static_cast<uint8_t>(51 * (j / 36)), static_cast<uint8_t>(51 * (j / 6 % 6)),
                      static_cast<uint8_t>(51 * (j % 6)), 6};
  }
}

DisplayWindow::~DisplayWindow() { close(); }

int32_t DisplayWindow::open(const char* title, int32_t width, int32_t height, int32_t depth,
                               bool fullScreen, const platform::WindowPlacement* placement,
                               const char* displayChoices) {
  // An open display is left as it is and the new arguments are ignored; to change the mode, call
  // close() first.
  if (state_ & DISPLAY_OPEN) return STATUS_OK;
  if (width < 1 || height < 1 || depth < 1) return STATUS_BAD_PARAMETER;
  // A size the mode's fields cannot hold is refused before anything is made for it: a window
  // made for it would be reused by every mode tried after it.
  if (width > INT16_MAX || height > INT16_MAX || depth > INT16_MAX) return STATUS_BAD_PARAMETER;
  // The pointers are stored, not what they point to, so the strings and the placement must stay
  // valid at least until createWindow has passed them on.
  title_ = title;
  placement_ = placement;
  displayChoices_ = displayChoices;
  width_ = static_cast<int16_t>(width);
  height_ = static_cast<int16_t>(height);
  depth_ = static_cast<int16_t>(depth);
  fullScreen_ = fullScreen ? 1 : 0;
  int32_t status = registerClass();
  if (status == STATUS_OK) status = createWindow();
  if (status == STATUS_OK) status = setUpDisplay();
  if (status != STATUS_OK) {
    // Gives back whatever setUpDisplay made before it failed. window_ stays set, so the next
    // open() can find the window and use it again.
    close();
    return status;
  }
  state_ |= DISPLAY_OPEN;
  return STATUS_OK;
}

void DisplayWindow::close() {
  release();
  state_ = 0;
}

int32_t DisplayWindow::registerClass() {
  // Nothing to register with the window system here: the procedure and the icon travel with the
  // window itself, so this step cannot fail.
  if (!(state_ & DISPLAY_REGISTERED) && !window_) state_ |= DISPLAY_REGISTERED;
  return STATUS_OK;
}

int32_t DisplayWindow::createWindow() {
  // A window left from an earlier open() is taken over without being given the new title, size or
  // placement.
  if (platform::windowExists(window_)) return STATUS_OK;
  platform::WindowConfig config{};
  config.title = title_;
  config.width = width_;
  config.height = height_;
  config.fullScreen = fullScreen_ != 0;
  config.icon = platform::findResource("101");
  config.procedure = &DisplayWindow::windowProcedure;
  config.context = this;
  config.placement = placement_;
  config.displayChoices = displayChoices_;
  window_ = platform::createWindow(config);
  return window_ ? STATUS_OK : STATUS_FAILED;
}

int32_t DisplayWindow::setUpDisplay() {
  if (state_ & DISPLAY_READY) return STATUS_OK;
  display_ = platform::createDisplay();
  if (!display_) return STATUS_FAILED;
  const bool full = fullScreen_ != 0;
  if (full) {
    auto modes = platform::displayModes();
    // The depth is not compared here. If setDisplayMode refuses it later, the result is
    // STATUS_FAILED and not STATUS_UNSUPPORTED.
    bool offered = std::any_of(modes.begin(), modes.end(), [&](const platform::DisplayMode& m) {
      return m.width == width_ && m.height == height_;
    });
    if (!offered) return STATUS_UNSUPPORTED;
  }
  if (platform::setCooperativeLevel(display_, window_, full) != STATUS_OK) return STATUS_FAILED;
  // Set before the mode is touched, so that release() restores it even when setDisplayMode or a
  // later step fails.
  modeChanged_ = 1;
  if (full && platform::setDisplayMode(display_, width_, height_, depth_) != STATUS_OK) return STATUS_FAILED;
  if (platform::createPrimarySurface(display_, full, &primary_, full ? &backBuffer_ : nullptr) != STATUS_OK)
    return STATUS_FAILED;
  if (full && !backBuffer_) return STATUS_FAILED;
  // In full screen at 8 bits the game draws straight into the back buffer. Otherwise it gets a
  // separate surface, and at depths other than 8 that surface carries the palette instead of the
  // primary one.
  if (full && depth_ == 8) {
    drawing_ = backBuffer_;
  } else if (platform::createOffscreenSurface(display_, width_, height_, &drawing_) != STATUS_OK) {
    return STATUS_FAILED;
  }
  entries_ = new (std::nothrow) platform::PaletteEntry[256];
  if (!entries_) return STATUS_FAILED;
  buildInitialPalette(entries_);
  if (platform::createPalette(display_, entries_, &palette_) != STATUS_OK) {
    // release() frees entries_ only along with a palette, so without one the table has to be freed
    // here.
    delete[] entries_;
    entries_ = nullptr;
    return STATUS_FAILED;
  }
  platform::attachPalette(depth_ == 8 ? primary_ : drawing_, palette_);
  // Set last, because the other methods rely on this bit alone and use the surfaces, the table and
  // the palette without checking them.
  state_ |= DISPLAY_READY;
  return STATUS_OK;
}

void DisplayWindow::release() {
  // setUpDisplay makes the display before anything else, so without one there is nothing to give
  // back, and a second close() passes through here.
  if (!display_) return;
  if (primary_) platform::releaseSurface(primary_);
  if (palette_) {
    delete[] entries_;
    entries_ = nullptr;
    platform::releasePalette(palette_);
  }
  if (modeChanged_) platform::restoreDisplayMode(display_);
  // The off-screen drawing surface, if any, goes with the display object.
  platform::releaseDisplay(display_);
  display_ = nullptr;
  primary_ = backBuffer_ = drawing_ = nullptr;
  palette_ = nullptr;
  modeChanged_ = 0;
  state_ &= ~DISPLAY_READY;
}

int32_t DisplayWindow::applyGamma(double gamma) {
  // The negated comparisons also refuse NaN, for which both comparisons are false.
  if (!(gamma > 0.0) || !(gamma < 256.0)) return STATUS_BAD_PARAMETER;
  if (!(state_ & DISPLAY_READY)) return STATUS_DISPLAY_NOT_READY;
  const double e = 1.0 / gamma;
  auto correct = [e](uint8_t c) -> uint8_t {
    if (c == 0) return 0;
    return static_cast<uint8_t>(static_cast<int>(255.0 * std::pow(c / 255.0, e)));
  };
  // The table itself is overwritten, so a second call corrects colours that are already corrected:
  // with gamma 2, 51 becomes 114 and then 170.
  for (int i = 0; i < 256; ++i) {
    entries_[i].red = correct(entries_[i].red);
    entries_[i].green = correct(entries_[i].green);
    entries_[i].blue = correct(entries_[i].blue);
  }
  return platform::setPaletteEntries(palette_, 0, 256, entries_) == STATUS_OK ? STATUS_OK : STATUS_FAILED;
}

int32_t DisplayWindow::setDimmed(bool dimmed) {
  if (!(state_ & DISPLAY_READY)) return STATUS_DISPLAY_NOT_READY;
  // The dimmed colours go into a local copy while entries_ keeps the full ones, so
  // setDimmed(false) brings them back exactly. A component of 255 is shown as 255 * 2 / 5 = 102.
  platform::PaletteEntry shown[256];
  for (int i = 0; i < 256; ++i) {
    shown[i] = entries_[i];
    if (dimmed) {
      shown[i].red = static_cast<uint8_t>(entries_[i].red * 2 / 5);
      shown[i].green = static_cast<uint8_t>(entries_[i].green * 2 / 5);
      shown[i].blue = static_cast<uint8_t>(entries_[i].blue * 2 / 5);
    }
  }
  return platform::setPaletteEntries(palette_, 0, 256, shown) == STATUS_OK ? STATUS_OK : STATUS_FAILED;
}

bool DisplayWindow::captureScreen(platform::ScreenImage& out) const {
  return (state_ & DISPLAY_READY) && platform::captureScreen(display_, out);
}

int32_t DisplayWindow::fillBoth(uint8_t colour, const platform::Rect* rect) {
  if (!(state_ & DISPLAY_READY)) return STATUS_DISPLAY_NOT_READY;
  platform::fillSurface(primary_, rect, colour);
  return platform::fillSurface(drawing_, rect, colour) == STATUS_OK ? STATUS_OK : STATUS_FAILED;
}

int32_t DisplayWindow::fillDrawing(uint8_t colour) {
  if (!(state_ & DISPLAY_READY)) return STATUS_DISPLAY_NOT_READY;
  return platform::fillSurface(drawing_, nullptr, colour) == STATUS_OK ? STATUS_OK : STATUS_FAILED;
}

int32_t DisplayWindow::copyToScreen(const platform::Rect* rect, bool /*noTearing*/) {
  // Tearing is the platform's business: its vertical-blank waits pace the next screen change.
  if (!(state_ & DISPLAY_READY)) return STATUS_DISPLAY_NOT_READY;
  int32_t status = platform::blitSurface(primary_, rect, drawing_, rect);
  if (status == STATUS_OK) return STATUS_OK;
  // STATUS_UNSUPPORTED is passed on so that callers can tell it from the other failures, which
  // become STATUS_FAILED.
  return status == STATUS_UNSUPPORTED ? STATUS_UNSUPPORTED : STATUS_FAILED;
}

int32_t DisplayWindow::stretchToScreen(const platform::Rect* rect) {
  if (!(state_ & DISPLAY_READY)) return STATUS_DISPLAY_NOT_READY;
  return platform::blitSurface(primary_, nullptr, drawing_, rect) == STATUS_OK ? STATUS_OK : STATUS_FAILED;
}

int32_t DisplayWindow::waitVerticalBlankStart() {
  if (!(state_ & DISPLAY_READY)) return STATUS_DISPLAY_NOT_READY;
  return platform::waitVerticalBlank(display_, platform::VerticalBlank::Start);
}

int32_t DisplayWindow::waitVerticalBlankEnd() {
  if (!(state_ & DISPLAY_READY)) return STATUS_DISPLAY_NOT_READY;
  return platform::waitVerticalBlank(display_, platform::VerticalBlank::End);
}

// context is the DisplayWindow that createWindow put into the config, so that object must still
// exist whenever a message is delivered.
int32_t DisplayWindow::windowProcedure(void* context, const platform::Message& message) {
  auto* self = static_cast<DisplayWindow*>(context);
  switch (message.type) {
    case platform::MessageType::Create:
      self->window_ = message.window;
      return 0;
    case platform::MessageType::KeyDown:
      if (message.value == platform::KEY_ESCAPE) {
        // Close has no case of its own in this switch, so it is left to the default procedure.
        platform::postMessage(message.window, platform::MessageType::Close, 0);
        return 0;
      }
      if (message.value == platform::KEY_F12) {
        // Stays set until takeScreenShotRequest() reads and clears it, so several presses between
        // two reads count as one.
        self->screenShotAsked_ = true;
        return 0;
      }
      return platform::defaultWindowProcedure(message);
    case platform::MessageType::Paint:
      return 1;
    case platform::MessageType::Destroy:
      platform::postQuitMessage(0);
      return 0;
    default:
      return platform::defaultWindowProcedure(message);
  }
}

}  // namespace zev
