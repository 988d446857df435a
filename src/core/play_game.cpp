/*
 * Runs the game until a step asks to leave or the presentation reports quitting. Each pass copies
 * the controls left in gameInput into a fresh FrameControls, steps and draws the game, then
 * presents the frame. A failed createGame returns before the loop and without destroyGame.
 */
#include "core/play_game.h"

#include <memory>

#include "common/status.h"
#include "core/frame.h"
#include "core/globals.h"
#include "game/game.h"
#include "platform/system.h"

namespace zev {

void playGame() {
  auto game = std::make_unique<Game>();
  GameResources res;
  res.bitmap = gameBitmap;
  for (int32_t i = 0; i < GAME_FONTS; ++i) res.fonts[i] = &fonts[i];
  for (int32_t i = 0; i < GAME_LAYERS; ++i) res.layers[i] = &spriteLayers[i];
  res.titleImage = layerImages[0];
  res.effects = &gameSoundEffects;
  res.music = &gameMusic;
  res.backup = &backupData;
  res.stageMap = &stageMap;
  res.random = &gameRandom;
  res.demoSeed = demoSeed;
  res.startPower = startPower;
  if (createGame(*game, res) != STATUS_OK) return;

  for (;;) {
    FrameControls controls;
    controls.stickX = gameInput.stickX;
    controls.stickY = gameInput.stickY;
    controls.heldButtons = gameInput.heldButtons;
    controls.triggeredButtons = gameInput.triggeredButtons;
    controls.rawTriggeredButtons = gameInput.rawTriggeredButtons;
    controls.frameCounter = frameCounter;
    controls.clockSeconds = platform::calendarTime();
    const GameStep step = stepGame(*game, controls);
    // Comes before the leave test, so a step that asks for both still has its backup written.
    if (step.saveBackup) saveBackupData(backupData);
    if (step.leave) break;
    // The mode changes after the step, which has already run on the controls copied above.
    if (step.playback == Playback::START) {
      gameInput.inputMode = 1;
      gameInput.playbackIndex = 0;
    } else if (step.playback == Playback::STOP) {
      gameInput.inputMode = 0;
    }
    drawGame(*game);
    if (presentFrame() == QUIT_STATUS) break;
  }
  destroyGame(*game);
}

}  // namespace zev
