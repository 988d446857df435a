#pragma once
// State shared by the files of the headless backend.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/window.h"
#include "platform/headless/headless.h"

namespace zev::headless::detail {

struct State {
  int64_t now = 0;
  int64_t calendarStart = CALENDAR_EPOCH;
  bool counterAvailable = true;
  std::vector<platform::DisplayMode> modes;
  std::function<void(int64_t)> timeHook;
  std::function<void()> pumpHook;
  uint8_t keys[256] = {};
  int joystickCount = 0;
  int joysticksListed = 0;  // pads the input has been told of
  struct Pad {
    int32_t x = 0, y = 0;
    uint8_t buttons = 0;
  } pads[16];
  bool focused = true;
  platform::WindowPlacement placement;  // of the window, as the backend pretends it is
  std::vector<std::string> messages;
  bool cursorVisible = true;
  bool screenChanged = false;  // the primary changed since it was last shown
  int64_t lastShown = -COUNTS_PER_FRAME;
};

State& state();
void moveTime(int64_t counts);
void resetInput();
// Back to the power-on state of the audio settings (headless_sound.cpp).
void resetAudio();

}  // namespace zev::headless::detail
