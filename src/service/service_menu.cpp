#include "service/service_menu.h"

#include "common/status.h"
#include "core/frame.h"
#include "core/globals.h"
#include "service/service_controls.h"
#include "service/text_screen.h"

namespace zev {
namespace {

struct MenuItem {
  const char* text;
  uint8_t colour;
};

constexpr MenuItem MENU_ITEMS[] = {
    {"MONITOR TEST 1", LABEL_COLOUR}, {"MONITOR TEST 2", DISABLED_COLOUR}, {"CALIBRATE MONITOR", LABEL_COLOUR},
    {"INPUT TEST", LABEL_COLOUR},     {"SOUND TEST", LABEL_COLOUR},        {"STATISTICS", LABEL_COLOUR},
    {"CLEAR BACKUP DATA", LABEL_COLOUR}, {"RETURN TO GAME", LABEL_COLOUR}, {"EXIT TO SHELL", LABEL_COLOUR},
};
constexpr int32_t MENU_ITEM_COUNT = sizeof MENU_ITEMS / sizeof MENU_ITEMS[0];
constexpr int32_t RETURN_TO_GAME = 7;
constexpr int32_t EXIT_TO_SHELL = 8;

bool present() { return presentFrame() != QUIT_STATUS; }

void drawMenu() {
  putText("MENU MODE", 2, 2, TITLE_COLOUR);
  for (int32_t i = 0; i < MENU_ITEM_COUNT; ++i) putText(MENU_ITEMS[i].text, 5, 5 + 2 * i, MENU_ITEMS[i].colour);
  putFooter();
}

// Waits for a choice; -1 once the program is quitting.
int32_t chooseItem(int32_t selection) {
  MenuCursor cursor = makeCursor(selection, MENU_ITEM_COUNT, 5, 2);
  for (;;) {
    updateCursor(cursor);
    renderTextScreen();
    if (!present() || !running) return -1;
    if (confirmed()) return cursor.selection;
  }
}

void runItem(int32_t item, CalibrationScreen calibrate) {
  switch (item) {
    case 0: monitorTest(); break;
    case 2: calibrate(); break;
    case 3: inputTest(); break;
    case 4: soundTest(); break;
    case 5: statisticsScreen(); break;
    case 6: clearBackupScreen(); break;
    default: break;  // "MONITOR TEST 2" is shown but does nothing
  }
}

}  // namespace

void serviceMenu(CalibrationScreen calibrate) {
  if (!present()) return;
  textShadow = 1;
  int32_t selection = 0;
  for (;;) {
    clearTextScreen();
    playSong(gameMusic, 0);
    if (!present()) return;
    drawMenu();
    const int32_t item = chooseItem(selection);
    if (item < 0) return;
    selection = item;
    if (item == EXIT_TO_SHELL) {
      running = 0;
      return;
    }
    if (item == RETURN_TO_GAME) return;
    runItem(item, calibrate);
    if (!running) return;
  }
}

void monitorTest() {
  textShadow = 0;
  clearTextScreen();
  if (present()) {
    for (int32_t c = 0; c < TEXT_COLUMNS; ++c)
      for (int32_t r = 0; r < TEXT_ROWS; ++r)
        putChar(static_cast<uint8_t>(16 + (c & 1) + 2 * (r & 1)), c, r, LABEL_COLOUR);
    for (;;) {
      renderTextScreen();
      if (!present() || confirmed()) break;
    }
  }
  textShadow = 1;
}

}  // namespace zev
