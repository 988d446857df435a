#include "app/game_top.h"

#include "app/boot_sequence.h"
#include "app/calibration.h"
#include "app/notice_screen.h"
#include "app/play_game.h"
#include "app/rules_identity.h"
#include "core/board.h"
#include "game/game_data.h"
#include "service/service_menu.h"

namespace zev {

namespace {
constexpr int32_t SERVICE_BUTTON = 3;
}

void gameTop(Board& board, GameData& data) {
  board.music = GameMusic{};

  board.cursorBlink = 1;
  board.screen = "boot";
  if (board.running) bootSequence(board, data);
  board.cursorBlink = 0;

  closeArchive(board.archive);
  if (!board.music.musicOpen) board.music.handleHeld = false;

  // A quit during the boot ends the program without anything else on the screen.
  board.screen = "calibration";
  if (board.running && board.syncMethod < 0) calibrateSync(board);

  bool loopRan = false;
  bool firstPass = true;
  // A replay records or plays back from here on: what came before depends on the machine's timing.
  if (board.replay.mode == ReplayMode::RECORD || board.replay.credits.on) installedRules(board.replay.rules);
  const bool serviceHeld = board.running && beginReplay(board, data, buttonHeld(board.input, SERVICE_BUTTON));
  while (board.running) {
    loopRan = true;
    // A credit's replay begins on the title itself, a snapshot's where it was taken.
    const bool inGame = replayStartsOnTitle(board.replay) || replayResumesSnapshot(board.replay);
    board.screen = "service";
    if (!inGame && (!firstPass || serviceHeld)) serviceMenu(board, data.backupData, calibrateSync);
    board.screen = "notice";
    if (board.running && !inGame) noticeScreen(board);
    board.screen = "game";
    if (board.running) playGame(board, data);
    if (board.running) firstPass = false;
  }

  // Saves are never reported to the player; a failed one keeps the old file.
  if (loopRan) saveGameBackup(data);
  closeGameMusic(board.music);
}

}  // namespace zev
