#pragma once
// Control of the headless backend, for zevheadless and the tests. Everything here is
// deterministic: virtual time moves only by the rules below, never by the wall clock.
//
// Time rules (counts of COUNTS_PER_SECOND per second, so a 60th of a second and an audio frame at
// 44100 Hz are both whole numbers of counts):
// - a vertical-blank wait moves time to the next multiple of COUNTS_PER_FRAME;
// - a changed screen is shown at the next look at the message queue, no sooner than
//   COUNTS_PER_FRAME after the last showing (a monitor's refresh), and time moves to then;
// - every read of a clock (counter, milliseconds, calendar) moves time on by COUNTS_PER_READ, so
//   a loop that waits for a clock always ends;
// - advanceTime moves it on explicitly.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace zev::headless {

constexpr int64_t COUNTS_PER_SECOND = 2646000;        // 44100 * 60
constexpr int64_t COUNTS_PER_FRAME = COUNTS_PER_SECOND / 60;
constexpr int64_t COUNTS_PER_AUDIO_FRAME = COUNTS_PER_SECOND / 44100;
constexpr int64_t COUNTS_PER_READ = COUNTS_PER_FRAME / 100;
// Calendar time at virtual time 0: 2003-04-01 00:00:00 UTC.
constexpr int64_t CALENDAR_EPOCH = 1049155200;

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

// Keyboard by DirectInput key code; a change also posts the key-down or key-up message.
void setKey(uint8_t code, bool down);
bool keyDown(uint8_t code);
void setJoystickCount(int count);
// Axes in -1024..1023 before the game's own range is applied; bit n of buttons = button n.
void setJoystick(int index, int32_t x, int32_t y, uint8_t buttons);
void setFocus(bool focused);

// Texts of the message boxes shown so far, as "caption: text".
const std::vector<std::string>& shownMessages();

}  // namespace zev::headless
