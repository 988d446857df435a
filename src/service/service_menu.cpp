/*
 * Loops over the service menu: it draws the item list, waits for a confirmed selection, runs the
 * matching screen and builds the list again with the last choice still selected. Each wait
 * presents one frame per pass and ends when the presentation reports quitting. The monitor test
 * fills a grid of its own and waits in the same way.
 */
#include "service/service_menu.h"

#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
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
// Positions in MENU_ITEMS; the case labels in runItem count the same way, so the table, these
// constants and the switch change together.
constexpr int32_t RETURN_TO_GAME = 7;
constexpr int32_t EXIT_TO_SHELL = 8;
constexpr int32_t NO_CHOICE = -1;

bool present(Board& board) { return presentFrame(board) != QUIT_STATUS; }

void drawMenu(TextScreen& screen) {
  putText(screen, "MENU MODE", 2, 2, TITLE_COLOUR);
  // Item i sits on row 5 + 2 * i, which puts item 8 on row 21; chooseItem hands the same 5 and 2
  // to makeCursor.
  for (int32_t i = 0; i < MENU_ITEM_COUNT; ++i) putText(screen, MENU_ITEMS[i].text, 5, 5 + 2 * i, MENU_ITEMS[i].colour);
  putFooter(screen);
}

// Waits for a choice; NO_CHOICE once the program is quitting.
int32_t chooseItem(TextScreen& screen, Board& board, int32_t selection) {
  MenuCursor cursor = makeCursor(board.input, selection, MENU_ITEM_COUNT, 5, 2);
  for (;;) {
    updateCursor(screen, cursor, board.input);
    renderTextScreen(screen, board);
    if (!present(board)) return NO_CHOICE;
    // Checked after presenting, so quitting wins over a confirmation in the same pass.
    if (confirmed(board.input)) return cursor.selection;
  }
}

void runItem(Board& board, BackupData& backupData, int32_t item, CalibrationScreen calibrate) {
  switch (item) {
    case 0: monitorTest(board); break;
    case 2: calibrate(board); break;
    case 3: inputTest(board); break;
    case 4: soundTest(board); break;
    case 5: statisticsScreen(board, backupData); break;
    case 6: clearBackupScreen(board, backupData); break;
    default: break;  // "MONITOR TEST 2" is shown but does nothing
  }
}

}  // namespace

void serviceMenu(Board& board, BackupData& backupData, CalibrationScreen calibrate) {
  if (!present(board)) return;
  TextScreen screen;
  int32_t selection = 0;
  for (;;) {
    clearTextScreen(screen, board);
    playSong(board.music, 0);
    if (!present(board)) return;
    drawMenu(screen);
    const int32_t item = chooseItem(screen, board, selection);
    if (item == NO_CHOICE) return;
    selection = item;
    if (item == EXIT_TO_SHELL) {
      board.running = 0;
      return;
    }
    if (item == RETURN_TO_GAME) return;
    runItem(board, backupData, item, calibrate);
    // The screens return nothing, so the flag is looked at before the menu is built again.
    if (!board.running) return;
  }
}

void monitorTest(Board& board) {
  TextScreen screen;
  // Set before the clear, because the clear already renders the grid.
  screen.shadow = false;
  clearTextScreen(screen, board);
  if (present(board)) {
    // Glyphs 16 to 19 repeat every two columns and rows: column 3, row 5 gets 16 + 1 + 2 = 19.
    for (int32_t c = 0; c < TEXT_COLUMNS; ++c)
      for (int32_t r = 0; r < TEXT_ROWS; ++r)
        putChar(screen, static_cast<uint8_t>(16 + (c & 1) + 2 * (r & 1)), c, r, LABEL_COLOUR);
    for (;;) {
      renderTextScreen(screen, board);
      if (!present(board) || confirmed(board.input)) break;
    }
  }
}

}  // namespace zev
