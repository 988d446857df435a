#include "app/play_game.h"

#include <memory>

#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
#include "game/game.h"
#include "game/game_data.h"
#include "platform/system.h"

namespace zev {
namespace {

GameResources resourcesOf(Board& board, GameData& data) {
  GameResources res;
  res.bitmap = board.gameBitmap;
  for (int32_t i = 0; i < GAME_FONTS; ++i) res.fonts[i] = &board.fonts[i];
  for (int32_t i = 0; i < GAME_LAYERS; ++i) res.layers[i] = &board.spriteLayers[i];
  res.titleImage = board.layerImages[0];
  res.effects = &board.soundEffects;
  res.music = &board.music;
  res.backup = &data.backupData;
  res.stageMap = &data.stageMap;
  res.random = &board.random;
  res.demoSeed = data.demoSeed;
  return res;
}

FrameControls controlsOf(Board& board) {
  const Input& in = board.input;
  FrameControls c;
  c.stickX = in.stickX;
  c.stickY = in.stickY;
  c.heldButtons = in.heldButtons;
  c.triggeredButtons = in.triggeredButtons;
  c.rawTriggeredButtons = in.rawTriggeredButtons;
  c.frameCounter = board.frameCounter;
  c.clockSeconds = replayClock(board.replay, platform::calendarTime());
  c.audio = replayAnswers(board.replay);
  return c;
}

}  // namespace

void playGame(Board& board, GameData& data) {
  auto game = std::make_unique<Game>();
  if (createGame(*game, resourcesOf(board, data)) != STATUS_OK) return;
  board.game = game.get();
  for (;;) {
    const GameStep step = stepGame(*game, controlsOf(board));
    noteAnswers(board.replay, step.audio);
    // Saves are never reported to the player; a failed one keeps the old file.
    if (step.saveBackup) saveBackupData(data.backupData);
    if (step.leave) break;
    if (step.playback == Playback::START) {
      board.input.inputMode = 1;
      board.input.playbackIndex = 0;
    } else if (step.playback == Playback::STOP) {
      board.input.inputMode = 0;
    }
    drawGame(*game);
    if (presentFrame(board) == QUIT_STATUS) break;
  }
  board.game = nullptr;
  destroyGame(*game);
}

}  // namespace zev
