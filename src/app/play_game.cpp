#include "app/play_game.h"

#include <memory>

#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
#include "game/game.h"
#include "game/game_data.h"
#include "graphics/font.h"
#include "platform/system.h"
#include "platform/window.h"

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

// P, or the window losing the focus: the picture dims, the sound stops, and no frame of the game
// passes until P again.
void setPaused(Board& board, bool paused) {
  board.paused = paused ? 1 : 0;
  board.display.setDimmed(paused);
  pauseGameMusic(board.music, paused);
  if (paused) {
    stopAllSoundEffects(board.soundEffects);
    drawTextShadow(baseFont(board), "PAUSE", board.gameBitmap, 92, 224, 255);  // clear of the banners
  }
}

FrameControls controlsOf(Board& board) {
  const Input& in = board.input;
  FrameControls c;
  c.stickX = in.stickX;
  c.stickY = in.stickY;
  c.heldButtons = in.heldButtons;
  c.triggeredButtons = in.triggeredButtons;
  c.rawTriggeredButtons = in.rawTriggeredButtons;
  c.frameCounter = board.frameCounter - board.pausedFrames;  // the game's own frames
  c.clockSeconds = replayClock(board.replay, platform::calendarTime());
  c.audio = replayAnswers(board.replay);
  return c;
}

}  // namespace

void playGame(Board& board, GameData& data) {
  auto game = std::make_unique<Game>();
  if (createGame(*game, resourcesOf(board, data)) != STATUS_OK) return;
  board.game = game.get();
  uint32_t comfortsBefore = board.input.comfortKeys;
  for (;;) {
    const uint32_t comforts = board.input.comfortKeys;
    const uint32_t pressed = comforts & ~comfortsBefore;
    comfortsBefore = comforts;
    bool pause = board.paused != 0;
    if (pressed & COMFORT_PAUSE) pause = !pause;
    if (!pause && !platform::windowFocused()) pause = true;
    if (pause != (board.paused != 0)) setPaused(board, pause);
    if (board.paused) {
      ++board.pausedFrames;
      if (presentFrame(board) == QUIT_STATUS) break;
      continue;
    }

    const GameStep step = stepGame(*game, controlsOf(board));
    noteAnswers(board.replay, step.audio);
    // Saves are never reported to the player; a failed one keeps the old file.
    if (step.saveBackup) saveGameBackup(data);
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
  if (board.paused) setPaused(board, false);
  board.game = nullptr;
  destroyGame(*game);
}

}  // namespace zev
