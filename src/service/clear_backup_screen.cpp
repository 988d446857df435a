#include "common/status.h"
#include "core/frame.h"
#include "core/globals.h"
#include "service/service_controls.h"
#include "service/service_menu.h"
#include "service/text_screen.h"

namespace zev {
namespace {

constexpr int32_t YES = 0;
constexpr int32_t NO = 1;

bool present() { return presentFrame() != QUIT_STATUS; }

}  // namespace

// Clears the records in memory only; the next save writes them.
void clearBackupScreen() {
  if (!present()) return;
  clearTextScreen();
  if (!present()) return;
  putText("CLEAR BACKUP DATA", 2, 2, TITLE_COLOUR);
  putText("ARE YOU SURE ?", 3, 5, LABEL_COLOUR);
  putText("YOU CANNOT UNDO THIS.", 3, 7, LABEL_COLOUR);
  putText("YES", 5, 10, LABEL_COLOUR);
  putText("NO", 5, 12, LABEL_COLOUR);
  putFooter();
  MenuCursor cursor = makeCursor(NO, 2, 10, 2);
  for (;;) {
    updateCursor(cursor);
    renderTextScreen();
    if (!present() || !running) return;
    if (confirmed()) break;
  }
  if (cursor.selection != YES) return;
  clearBackupData(backupData);
  clearTextScreen();
  presentFrames(60);
}

}  // namespace zev
