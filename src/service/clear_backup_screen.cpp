/*
 * Asks on a text screen whether to erase the backup data and calls clearBackupData only after YES
 * is confirmed; a quit status from any frame before that returns with the data untouched.
 */
#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
#include "service/service_controls.h"
#include "service/service_menu.h"
#include "service/text_screen.h"

namespace zev {
namespace {

constexpr int32_t YES = 0;
constexpr int32_t NO = 1;

bool present(Board& board) { return presentFrame(board) != QUIT_STATUS; }

}  // namespace

void clearBackupScreen(Board& board, BackupData& backupData) {
  TextScreen screen;
  if (!present(board)) return;
  clearTextScreen(screen, board);
  if (!present(board)) return;
  putText(screen, "CLEAR BACKUP DATA", 2, 2, TITLE_COLOUR);
  putText(screen, "ARE YOU SURE ?", 3, 5, LABEL_COLOUR);
  putText(screen, "YOU CANNOT UNDO THIS.", 3, 7, LABEL_COLOUR);
  putText(screen, "YES", 5, 10, LABEL_COLOUR);
  putText(screen, "NO", 5, 12, LABEL_COLOUR);
  putFooter(screen);
  // Starts on NO, so confirming at once erases nothing; the two items sit on rows 10 and 12, like
  // their labels.
  MenuCursor cursor = makeCursor(board.input, NO, 2, 10, 2);
  for (;;) {
    updateCursor(screen, cursor, board.input);
    renderTextScreen(screen, board);
    if (!present(board)) return;
    if (confirmed(board.input)) break;
  }
  if (cursor.selection != YES) return;
  clearBackupData(backupData);
  clearTextScreen(screen, board);
  presentFrames(board, 60);
}

}  // namespace zev
