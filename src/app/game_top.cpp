#include "app/game_top.h"

#include "app/boot_sequence.h"
#include "app/calibration.h"
#include "app/notice_screen.h"
#include "app/play_game.h"
#include "core/globals.h"
#include "service/service_menu.h"

namespace zev {

namespace {
constexpr int32_t SERVICE_BUTTON = 3;
}

void gameTop() {
  gameMusic = GameMusic{};

  cursorBlink = 1;
  if (running) bootSequence();
  cursorBlink = 0;

  closeArchive(gameArchive);
  if (!gameMusic.musicOpen) gameMusic.handleHeld = false;

  // A quit during the boot ends the program without anything else on the screen.
  if (running && syncMethod < 0) calibrateSync();

  bool loopRan = false;
  bool firstPass = true;
  while (running) {
    loopRan = true;
    if (!firstPass || buttonHeld(gameInput, SERVICE_BUTTON)) serviceMenu(calibrateSync);
    if (running) noticeScreen();
    if (running) playGame();
    if (running) firstPass = false;
  }

  // Saves are never reported to the player; a failed one keeps the old file.
  if (loopRan) saveBackupData(backupData);
  closeGameMusic(gameMusic);
}

}  // namespace zev
