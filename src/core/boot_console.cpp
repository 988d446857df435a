#include "core/boot_console.h"

#include "core/globals.h"

namespace zev {

BootConsole bootConsole;

void resetConsole(BootConsole& console) {
  SpriteLayer& layer = spriteLayers[0];
  console.cursor = layer.sprites && layer.spriteCount > 0 ? &layer.sprites[0] : nullptr;
  console.x = 0;
  console.y = 0;
}

void consolePrint(BootConsole& console, const char* text, uint8_t colour) {
  console.x += drawTextShadow(baseFont(), text, gameBitmap, static_cast<int16_t>(console.x),
                              static_cast<int16_t>(console.y), colour);
}

void consoleNewLine(BootConsole& console) {
  console.x = 0;
  console.y += 8;
  if (console.y >= GAME_HEIGHT) {
    blitCopy(gameBitmap, gameBitmap, 0, -8);
    fillRect(gameBitmap, 0, GAME_HEIGHT - 8, GAME_WIDTH, GAME_HEIGHT, 0);
    console.y = GAME_HEIGHT - 8;
  }
}

void consoleCursorOff(BootConsole& console) {
  if (console.cursor) console.cursor->flags = 0;
}

void updateConsoleCursor(BootConsole& console, uint32_t frame) {
  if (!console.cursor) return;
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
