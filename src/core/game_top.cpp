#include "core/game_top.h"

#include "common/status.h"
#include "core/frame.h"
#include "core/globals.h"

namespace zev {

// Until the boot screen and the game exist, the top shows frames until the window is closed.
void gameTop() {
  while (running) {
    clearBitmap(gameBitmap, 0);
    if (presentFrame() == QUIT_STATUS) break;
  }
}

}  // namespace zev
