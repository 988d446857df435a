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
  if (board.running) bootSequence(board, data);
  board.cursorBlink = 0;

  closeArchive(board.archive);
  if (!board.music.musicOpen) board.music.handleHeld = false;

  // A quit during the boot ends the program without anything else on the screen.
  if (board.running && board.syncMethod < 0) calibrateSync(board);

  bool loopRan = false;
  bool firstPass = true;
  while (board.running) {
    loopRan = true;
    if (!firstPass || buttonHeld(board.input, SERVICE_BUTTON)) serviceMenu(board, data.backupData, calibrateSync);
    if (board.running) noticeScreen(board);
    if (board.running) playGame(board, data);
    if (board.running) firstPass = false;
  }

  // Saves are never reported to the player; a failed one keeps the old file.
  if (loopRan) saveBackupData(data.backupData);
  closeGameMusic(board.music);
}

}  // namespace zev
