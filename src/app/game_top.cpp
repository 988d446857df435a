#include "app/game_top.h"

#include "app/boot_sequence.h"
#include "app/calibration.h"
#include "app/notice_screen.h"
#include "app/play_game.h"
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
  const bool serviceHeld = board.running && beginReplay(board, buttonHeld(board.input, SERVICE_BUTTON));
  while (board.running) {
    loopRan = true;
    board.screen = "service";
    if (!firstPass || serviceHeld) serviceMenu(board, data.backupData, calibrateSync);
    board.screen = "notice";
    if (board.running) noticeScreen(board);
    board.screen = "game";
    if (board.running) playGame(board, data);
    if (board.running) firstPass = false;
  }

  // Saves are never reported to the player; a failed one keeps the old file.
  if (loopRan) saveBackupData(data.backupData);
  closeGameMusic(board.music);
}

}  // namespace zev
