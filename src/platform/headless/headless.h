#pragma once
// Control of the headless backend, for zevheadless and the tests. Everything here is
// deterministic: virtual time moves only by the rules of platform/common/virtual_time.h, never by
// the wall clock; advanceTime moves it on explicitly.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/virtual_time.h"
#include "platform/display.h"

namespace zev::headless {

using platform::CALENDAR_EPOCH;
using platform::COUNTS_PER_AUDIO_FRAME;
using platform::COUNTS_PER_FRAME;
using platform::COUNTS_PER_READ;
using platform::COUNTS_PER_SECOND;

// The calendar time at virtual time 0 (CALENDAR_EPOCH after a reset).
void setCalendarStart(int64_t seconds);

// Back to the power-on state: time 0, no window, default modes, nothing pressed, no joystick,
// focus on, no hooks, no recorded message boxes.
void reset();

int64_t now();
void advanceTime(int64_t counts);
// Called whenever virtual time has moved (the audio capture follows it).
void setTimeHook(std::function<void(int64_t now)> hook);

void setPerformanceCounterAvailable(bool available);
void setDisplayModes(std::vector<platform::DisplayMode> modes);
std::vector<platform::DisplayMode> defaultDisplayModes();

struct Screen {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height palette indices
  platform::PaletteEntry palette[256] = {};
};
// What the monitor shows now: the primary surface and its palette. False without a display.
bool captureScreen(Screen& out);

// Marks every surface of the display as lost, as when another program takes the screen: locks,
// fills and copies fail from then on.
void loseSurfaces();

// Called once each time the program looks at its message queue (once per presented frame).
void setPumpHook(std::function<void()> hook);

// Keyboard by key code; a change also posts the key-down or key-up message.
void setKey(uint8_t code, bool down);
bool keyDown(uint8_t code);
void setJoystickCount(int count);
// Axes in -1024..1023 before the game's own range is applied; bit n of buttons = button n.
void setJoystick(int index, int32_t x, int32_t y, uint8_t buttons);
void setFocus(bool focused);

// Texts of the message boxes shown so far, as "caption: text".
const std::vector<std::string>& shownMessages();

}  // namespace zev::headless
