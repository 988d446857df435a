#pragma once
// State shared by the files of the web backend.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/common/virtual_time.h"

namespace zev::web::detail {

struct State {
  bool repeatable = false;
  int64_t now = 0;  // virtual time, when repeatable
  int64_t calendarStart = 0;
  double lastYield = 0;  // performance.now() of the last time the browser had its turn
  int64_t pacedFrame = 0;  // repeatable: the virtual frame the display last paced
  bool screenChanged = false;  // repeatable: the primary changed since it was last shown
  int64_t lastShown = -platform::COUNTS_PER_FRAME;
  std::function<void()> frameHook;
  std::vector<uint32_t> padsInUse;  // the gamepad indices the game's devices read
};

State& state();
// Virtual time moves on (repeatable only); the sound follows it.
void moveTime(int64_t counts);
// Gives the browser its turn: the picture is shown first, the sound catches up afterwards.
void yieldToBrowser(int32_t kind);
// Waits for the display's next frame (the page's pace allowing), the picture shown first.
void waitForDisplayFrame();
// Gives the browser its turn if it has not had one for a while.
void yieldIfLong();
// Shows what changed on the primary surface (web_window.cpp).
void flushPicture();
// Mixes the chunks that are due (web_sound.cpp).
void catchUpSound();

}  // namespace zev::web::detail
