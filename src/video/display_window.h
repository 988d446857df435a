#pragma once
// The game's display: one borderless window covering the screen, an 8-bit primary surface with
// its drawing surface, and the fixed 256-colour palette, corrected once for gamma.

#include <cstdint>

#include "platform/display.h"
#include "platform/window.h"

namespace zev {

constexpr uint32_t DISPLAY_OPEN = 0x1;
constexpr uint32_t DISPLAY_READY = 0x2;       // surfaces and palette exist
constexpr uint32_t DISPLAY_REGISTERED = 0x4;  // the window's icon and procedure are set up

// The palette every picture of the game is indexed against (before gamma correction).
void buildInitialPalette(platform::PaletteEntry entries[256]);

class DisplayWindow {
 public:
  DisplayWindow() = default;
  ~DisplayWindow();
  DisplayWindow(const DisplayWindow&) = delete;
  DisplayWindow& operator=(const DisplayWindow&) = delete;

  // 0; STATUS_BAD_PARAMETER for a size or depth below 1 or above 32767; STATUS_FAILED when a step
  // fails; STATUS_UNSUPPORTED when the mode is not offered.
  // placement: where the window of an earlier run was, to open it there again (none: centred);
  // displayChoices: see platform::WindowConfig.
  int32_t open(const char* title, int32_t width, int32_t height, int32_t depth, bool fullScreen,
               const platform::WindowPlacement* placement = nullptr, const char* displayChoices = nullptr);
  void close();

  int32_t applyGamma(double gamma);
  // Shows every colour at under half its brightness (a paused game), or as it is again.
  int32_t setDimmed(bool dimmed);
  // What the monitor shows now; false before the display is ready.
  bool captureScreen(platform::ScreenImage& out) const;
  // Whether F12 reached the window since the last call: the player asks for a screen shot.
  bool takeScreenShotRequest() {
    const bool asked = screenShotAsked_;
    screenShotAsked_ = false;
    return asked;
  }
  int32_t fillBoth(uint8_t colour, const platform::Rect* rect = nullptr);
  int32_t fillDrawing(uint8_t colour);
  int32_t copyToScreen(const platform::Rect* rect = nullptr, bool noTearing = false);
  int32_t stretchToScreen(const platform::Rect* rect);
  int32_t waitVerticalBlankStart();
  int32_t waitVerticalBlankEnd();

  platform::Surface* drawingSurface() const { return drawing_; }
  platform::Window* window() const { return window_; }
  int16_t width() const { return width_; }
  int16_t height() const { return height_; }
  int16_t depth() const { return depth_; }
  bool fullScreen() const { return fullScreen_ != 0; }
  uint32_t state() const { return state_; }
  const platform::PaletteEntry* paletteEntries() const { return entries_; }

 private:
  int32_t registerClass();
  int32_t createWindow();
  int32_t setUpDisplay();
  void release();
  static int32_t windowProcedure(void* context, const platform::Message& message);

  platform::Window* window_ = nullptr;
  const char* title_ = nullptr;
  const platform::WindowPlacement* placement_ = nullptr;
  const char* displayChoices_ = nullptr;
  int16_t width_ = 0;
  int16_t height_ = 0;
  int16_t depth_ = 0;
  int16_t fullScreen_ = 0;
  platform::Display* display_ = nullptr;
  platform::Surface* primary_ = nullptr;
  platform::Surface* backBuffer_ = nullptr;
  platform::Surface* drawing_ = nullptr;
  platform::Palette* palette_ = nullptr;
  platform::PaletteEntry* entries_ = nullptr;
  int32_t modeChanged_ = 0;
  bool screenShotAsked_ = false;
  uint32_t state_ = 0;
};

}  // namespace zev
