#include "core/game_top.h"

#include "common/status.h"
#include "core/frame.h"
#include "core/globals.h"

namespace zev {

// Until the boot screen and the game exist, the top shows a test card until the window is
// closed: colour squares (never index 1, the border colour) with a white mark in the top-left
// corner, so the geometry of the picture can be checked from outside.
void gameTop() {
  for (int y = 0; y < GAME_HEIGHT; ++y)
    for (int x = 0; x < GAME_WIDTH; ++x)
      gameBitmap->pixels[y * gameBitmap->pitch + x] = static_cast<uint8_t>(41 + (x / 16 + 3 * (y / 16)) % 200);
  fillRect(gameBitmap, 0, 0, 8, 8, 255);
  while (running)
    if (presentFrame() == QUIT_STATUS) break;
}

}  // namespace zev
