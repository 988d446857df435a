#pragma once
// The frame contract: every screen draws into the game bitmap and the sprite layers, then calls
// presentFrame exactly once per frame and unwinds at once when it returns QUIT_STATUS.

#include <cstdint>
#include <memory>

#include "core/clock.h"
#include "platform/display.h"

namespace zev {

struct Board;

// The pacing methods of syncMethod. A negative value is the same method chosen by the calibration
// rather than by the settings; any other value paces by the frame clock.
constexpr int32_t SYNC_NONE = 0;
constexpr int32_t SYNC_CLOCK = 1;
constexpr int32_t SYNC_VBL_START = 2;
constexpr int32_t SYNC_VBL_END = 3;

// What the presentation keeps from call to call; the first call sets it up.
struct FrameState {
  std::unique_ptr<FrameClock> clock;
  bool firstCall = true;
  int32_t lastTick = 0;
  int64_t fpsStartTime = 0;
  uint32_t fpsStartFrame = 0;
  char fpsText[32] = {};
  platform::Rect pictureRect = {};
};

// 0 when the frame was shown; QUIT_STATUS once board.running is 0 (the window asked to quit, or a
// screen ended the program); the lock's status when the drawing surface could not be locked
// (the frame is skipped).
int32_t presentFrame(Board& board);
// What presentFrame does last: one frame of controls from the devices (or the replay being played)
// and the music's next block. A run put back where it was caught between two frames starts here.
void finishFrame(Board& board);
// Presents frames until n were presented or one returned non-zero; at least one.
int32_t presentFrames(Board& board, int32_t n);
// Presents frames, the boot cursor blinking, until QUIT_STATUS.
int32_t waitForQuit(Board& board);

}  // namespace zev
