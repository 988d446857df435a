/*
 * Prints the boot text straight into the game bitmap at the position kept in board.console, and
 * blinks a sprite there as the cursor. resetConsole picks that sprite and returns the position to
 * the top left.
 */
#include "core/boot_console.h"

#include "core/board.h"

namespace zev {

void resetConsole(Board& board) {
  SpriteLayer& layer = board.spriteLayers[0];
  BootConsole& console = board.console;
  // Without sprites in layer 0 there is no cursor; the text still prints, and the cursor functions
  // do nothing.
  console.cursor = layer.sprites && layer.spriteCount > 0 ? &layer.sprites[0] : nullptr;
  console.x = 0;
  console.y = 0;
}

void consolePrint(Board& board, const char* text, uint8_t colour) {
  BootConsole& console = board.console;
  // Adds what drawTextShadow returns to x, so the next print continues on the same line.
  console.x += drawTextShadow(baseFont(board), text, board.gameBitmap, static_cast<int16_t>(console.x),
                              static_cast<int16_t>(console.y), colour);
}

void consoleNewLine(Board& board) {
  BootConsole& console = board.console;
  console.x = 0;
  console.y += 8;
  // From y 280 the next line would be 288, below the picture: the text moves up 8 rows, the bottom
  // 8 are cleared and y stays at 280.
  if (console.y >= GAME_HEIGHT) {
    blitCopy(board.gameBitmap, board.gameBitmap, 0, -8);
    fillRect(board.gameBitmap, 0, GAME_HEIGHT - 8, GAME_WIDTH, GAME_HEIGHT, 0);
    console.y = GAME_HEIGHT - 8;
  }
}

void consoleCursorOff(Board& board) {
  if (board.console.cursor) board.console.cursor->flags = 0;
}

void updateConsoleCursor(BootConsole& console, uint32_t frame) {
  if (!console.cursor) return;
  // Out of every 16 frames the cursor is hidden for 6 and shown for 10.
  if (frame % 16 >= 6) {
    console.cursor->flags = SPRITE_VISIBLE;
    console.cursor->glyph = 0x5F;
    console.cursor->colour = 255;
    console.cursor->x = static_cast<int16_t>(console.x);
    console.cursor->y = static_cast<int16_t>(console.y);
  } else {
    console.cursor->flags = 0;
  }
}

}  // namespace zev
