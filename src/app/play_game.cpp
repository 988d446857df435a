#include "app/play_game.h"

#include <cstdio>
#include <memory>
#include <string>

#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
#include "core/run_snapshot.h"
#include "files/file_layer.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/replay_folder.h"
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
  res.stageMap = &data.stageMap;
  res.demoSeed = data.demoSeed;
  return res;
}

// P, or the window losing the focus: the picture dims, the sound stops, and no frame of the game
// passes until P again.
void setPaused(Board& board, bool paused) {
  // Called only when the state changes, so the word is drawn once and stays in the bitmap, as
  // paused passes draw nothing.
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
  // With the counter at 1000 and 40 paused frames, the game sees 960, so a pause leaves no gap in
  // its count.
  c.frameCounter = board.frameCounter - board.pausedFrames;  // the game's own frames
  c.clockSeconds = replayClock(board.replay, platform::calendarTime());
  c.audio = replayAnswers(board.replay);
  return c;
}

// A credit that reached its game's end goes into the replays folder; play goes on whatever the
// write does.
void keepFinishedCredit(Board& board) {
  CreditRecorder& c = board.replay.credits;
  if (!c.finished) return;
  std::string folder = c.folder;
  int32_t status = folder.empty() ? replayFolder(folder) : STATUS_OK;
  std::string name;
  if (status == STATUS_OK) status = keepCreditReplay(folder, *c.finished, platform::calendarTime(), &name);
  c.finished.reset();
  if (status != STATUS_OK && !c.failureSaid) {
    c.failureSaid = true;
    std::fprintf(stderr, "zev: the replay could not be kept: %s\n",
                 fileFailureText(folder.empty() ? std::string(REPLAY_FOLDER_NAME) : folder + "/" + name, status).c_str());
  }
}

}  // namespace

void playGame(Board& board, GameData& data) {
  auto game = std::make_unique<Game>();
  if (createGame(*game, resourcesOf(board, data)) != STATUS_OK) return;
  // The game plays with the program's generator and records, and hands them back after every
  // step, where the replays, the saves and the service menu find them.
  game->random = board.random;
  game->backup = data.backupData;
  board.game = game.get();
  bool quit = false;
  if (replayResumesSnapshot(board.replay)) {
    // The run goes on where the snapshot caught it: the frame was presented, its controls are
    // still to be taken.
    const std::shared_ptr<const RunSnapshot> snapshot = std::move(board.replay.resumeFrom);
    board.replay.resumed = true;
    if (restoreSnapshot(board, data, *game, *snapshot) != STATUS_OK) {
      std::fprintf(stderr, "zev: the snapshot does not fit this game's data\n");
      board.running = 0;
      quit = true;
    } else {
      finishFrame(board);
    }
  } else if (replayStartsOnTitle(board.replay)) {
    board.replay.resumed = true;
    if (resumeCredit(*game, board.replay.replay.credit) != STATUS_OK) {
      std::fprintf(stderr, "zev: the replay's title cannot be shown\n");
      board.running = 0;
      quit = true;
    } else {
      board.random = game->random;
      drawGame(*game);
      quit = presentFrame(board) == QUIT_STATUS;
    }
  }
  uint32_t comfortsBefore = board.input.comfortKeys;
  while (!quit) {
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
    board.random = game->random;
    data.backupData = game->backup;
    noteAnswers(board.replay, step.audio);
    noteStep(board, data, *game, step);
    keepFinishedCredit(board);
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
    noteFrameMade(board, data, *game);
    if (presentFrame(board) == QUIT_STATUS) break;
  }
  dropCredit(board.replay);
  if (board.paused) setPaused(board, false);
  board.game = nullptr;
  destroyGame(*game);
}

}  // namespace zev
