#include "core/frame.h"

#include <cstdio>

#include "common/status.h"
#include "core/boot_console.h"
#include "core/frame_copy.h"
#include "core/globals.h"
#include "core/game_music_pump.h"
#include "platform/system.h"
#include "platform/window.h"

namespace zev {

FrameState frameState;

void resetFrameState() { frameState = FrameState{}; }

namespace {

int32_t pictureWidth() { return rotated ? GAME_HEIGHT : GAME_WIDTH; }
int32_t pictureHeight() { return rotated ? GAME_WIDTH : GAME_HEIGHT; }

void setUpPicture() {
  FrameState& f = frameState;
  int32_t pw = pictureWidth(), ph = pictureHeight();
  f.pictureRect = {originX, originY, originX + pw, originY + ph};
  if (doubled) {
    f.pictureRect.right += pw;
    f.pictureRect.bottom += ph;
  }
  gameDisplay.fillBoth(0, &f.pictureRect);
  f.fpsStartTime = platform::calendarTime();
  f.fpsStartFrame = 0;
  f.lastTick = 0;
  f.fpsText[0] = 0;
}

void updateFps() {
  FrameState& f = frameState;
  int64_t now = platform::calendarTime();
  if (now >= f.fpsStartTime + 4) {
    std::snprintf(f.fpsText, sizeof f.fpsText, "%5.2f", (frameCounter - f.fpsStartFrame) * 0.25);
    f.fpsStartTime = now;
    f.fpsStartFrame = frameCounter;
  }
  drawText(baseFont(), f.fpsText, gameBitmap, 8, 8, 255);
}

void waitForFrame() {
  switch (syncMethod) {
    case 0:
      break;
    case 2:
    case -2:
      gameDisplay.waitVerticalBlankStart();
      break;
    case 3:
    case -3:
      gameDisplay.waitVerticalBlankEnd();
      break;
    default: {
      FrameState& f = frameState;
      int32_t tick = f.clock->now();
      if (f.clock->frequency() == 2147483647 || !(f.clock->period() > 0.0)) {
        // Without a high-resolution counter the clock never moves: wait out one frame on the
        // millisecond timer instead, so the game still runs at about the frame rate.
        uint32_t start = platform::milliseconds();
        uint32_t frameMs = static_cast<uint32_t>(1000 / (frameRate > 0 ? frameRate : 60));
        while (platform::milliseconds() - start < frameMs) platform::relaxWait();
        break;
      }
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
bool pumpOneMessage() {
  platform::Message message;
  if (!platform::peekMessage(message, false)) return false;
  platform::peekMessage(message, true);
  if (message.type == platform::MessageType::Quit) {
    exitCode = message.value;
    return true;
  }
  platform::dispatchMessage(message);
  return false;
}

}  // namespace

int32_t presentFrame() {
  FrameState& f = frameState;
  if (!f.clock) {
    f.clock = std::make_unique<PQClock>(frameRate);
    f.clock->setRate(frameRate);
  }
  if (f.firstCall) setUpPicture();
  if (showFps) updateFps();

  SurfaceLock lock;
  int32_t status = lockSurface(&lock, gameDisplay.drawingSurface());
  if (status == STATUS_OK) {
    if (cursorBlink) updateConsoleCursor(bootConsole, frameCounter);
    for (int layer = 0; layer < 8; ++layer) drawSpriteLayer(spriteLayers[layer]);
    setLockOrigin(lock, originX, originY);
    copyPicture(*gameBitmap, lock, chooseCopyVariant(rotated, doubled, scanLines));
    unlockSurface(lock);
    if (overlayRestore)
      for (int layer = 7; layer >= 0; --layer) restoreSpriteLayer(spriteLayers[layer]);
    waitForFrame();
    if (stretch)
      gameDisplay.stretchToScreen(&f.pictureRect);
    else
      gameDisplay.copyToScreen(&f.pictureRect, false);
    ++frameCounter;
    f.firstCall = false;
  }

  if (pumpOneMessage()) running = 0;
  if (!running) status = QUIT_STATUS;
  pollInput(gameInput);
  if (pumpGameMusic() != 0) pumpGameMusic();
  return status;
}

int32_t presentFrames(int32_t n) {
  int32_t status;
  int32_t presented = 0;
  do {
    status = presentFrame();
    ++presented;
  } while (status == STATUS_OK && presented < n);
  return status;
}

int32_t waitForQuit() {
  int32_t status;
  do {
    cursorBlink = 1;
    status = presentFrame();
  } while (status != QUIT_STATUS);
  return status;
}

}  // namespace zev
