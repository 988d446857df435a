#include "core/frame.h"

#include <cstdio>

#include "common/status.h"
#include "core/board.h"
#include "core/boot_console.h"
#include "core/frame_copy.h"
#include "core/screen_shot.h"
#include "platform/system.h"
#include "platform/window.h"

namespace zev {
namespace {

int32_t pictureWidth(const Board& board) { return board.rotated ? GAME_HEIGHT : GAME_WIDTH; }
int32_t pictureHeight(const Board& board) { return board.rotated ? GAME_WIDTH : GAME_HEIGHT; }

// Works out the screen rectangle that later copies use. Rotated and doubled at origin (32, 16),
// the 288 by 224 picture gives {32, 16, 608, 464}.
void setUpPicture(Board& board) {
  FrameState& f = board.frame;
  int32_t pw = pictureWidth(board), ph = pictureHeight(board);
  f.pictureRect = {board.originX, board.originY, board.originX + pw, board.originY + ph};
  if (board.doubled) {
    f.pictureRect.right += pw;
    f.pictureRect.bottom += ph;
  }
  board.display.fillBoth(0, &f.pictureRect);
  f.fpsStartTime = platform::calendarTime();
  f.fpsStartFrame = 0;
  f.lastTick = 0;
  f.fpsText[0] = 0;
}

void updateFps(Board& board) {
  FrameState& f = board.frame;
  int64_t now = platform::calendarTime();
  // The text changes once per window of 4 seconds and is empty before the first one ends: 240
  // frames times 0.25 show as 60.00.
  if (now >= f.fpsStartTime + 4) {
    std::snprintf(f.fpsText, sizeof f.fpsText, "%5.2f", (board.frameCounter - f.fpsStartFrame) * 0.25);
    f.fpsStartTime = now;
    f.fpsStartFrame = board.frameCounter;
  }
  drawText(baseFont(board), f.fpsText, board.gameBitmap, 8, 8, 255);
}

void waitForFrame(Board& board) {
  switch (board.syncMethod) {
    case SYNC_NONE:
      break;
    case SYNC_VBL_START:
    case -SYNC_VBL_START:
      board.display.waitVerticalBlankStart();
      break;
    case SYNC_VBL_END:
    case -SYNC_VBL_END:
      board.display.waitVerticalBlankEnd();
      break;
    default: {
      FrameState& f = board.frame;
      int32_t tick = f.clock->now();
      if (f.clock->frequency() == 2147483647 || !(f.clock->period() > 0.0)) {
        // Without a high-resolution counter the clock never moves: wait out one frame on the
        // millisecond timer instead, so the game still runs at about the frame rate.
        uint32_t start = platform::milliseconds();
        uint32_t frameMs = static_cast<uint32_t>(1000 / (board.frameRate > 0 ? board.frameRate : 60));
        while (platform::milliseconds() - start < frameMs) platform::relaxWait();
        break;
      }
      // Asleep for most of the frame, a busy wait only for the last stretch.
      if (tick == f.lastTick) platform::sleepBeforeNextPeriod(f.clock->period());
      while (tick == f.lastTick) {
        platform::relaxWait();
        tick = f.clock->now();
      }
      f.lastTick = tick;
      break;
    }
  }
}

// One window message at most per frame. True when it was the quit message.
bool pumpOneMessage(Board& board) {
  platform::Message message;
  if (!platform::peekMessage(message, false)) return false;
  platform::peekMessage(message, true);
  if (message.type == platform::MessageType::Quit) {
    board.exitCode = message.value;
    return true;
  }
  platform::dispatchMessage(message);
  return false;
}

}  // namespace

int32_t presentFrame(Board& board) {
  FrameState& f = board.frame;
  if (!f.clock) {
    f.clock = std::make_unique<FrameClock>(board.frameRate);
    f.clock->setRate(board.frameRate);
  }
  if (f.firstCall) setUpPicture(board);
  if (board.showFps) updateFps(board);

  SurfaceLock lock;
  int32_t status = lockSurface(&lock, board.display.drawingSurface());
  if (status == STATUS_OK) {
    if (board.cursorBlink) updateConsoleCursor(board.console, board.frameCounter);
    for (int layer = 0; layer < 8; ++layer) drawSpriteLayer(board.spriteLayers[layer]);
    setLockOrigin(lock, board.originX, board.originY);
    copyPicture(*board.gameBitmap, lock, chooseCopyVariant(board.rotated, board.doubled, board.scanLines));
    unlockSurface(lock);
    if (board.overlayRestore)
      for (int layer = 7; layer >= 0; --layer) restoreSpriteLayer(board.spriteLayers[layer]);
    waitForFrame(board);
    if (board.stretch)
      board.display.stretchToScreen(&f.pictureRect);
    else
      board.display.copyToScreen(&f.pictureRect, false);
    ++board.frameCounter;
    f.firstCall = false;
  }

  if (pumpOneMessage(board)) board.running = 0;
  // A comfort of the presentation, so it works on every screen, the boot's first lines included.
  if (board.display.takeScreenShotRequest()) saveScreenShot(board);
  if (!board.running) status = QUIT_STATUS;
  finishFrame(board);
  return status;
}

void finishFrame(Board& board) {
  if (board.input.deviceCount > 0) {
    readDevices(board.input);
    // A paused game reads the keys for its own comforts only: no frame of controls, recording
    // or replay passes.
    if (!board.paused) {
      replayRawInput(board.replay, board.input);
      updateControls(board.input);
    }
  }
  if (pumpMusic(board.music) != 0) pumpMusic(board.music);
}

int32_t presentFrames(Board& board, int32_t n) {
  int32_t status;
  int32_t presented = 0;
  do {
    status = presentFrame(board);
    ++presented;
  } while (status == STATUS_OK && presented < n);
  return status;
}

// Unlike presentFrames, this goes on after a failed lock; only quitting ends it.
int32_t waitForQuit(Board& board) {
  int32_t status;
  do {
    board.cursorBlink = 1;
    status = presentFrame(board);
  } while (status != QUIT_STATUS);
  return status;
}

}  // namespace zev
