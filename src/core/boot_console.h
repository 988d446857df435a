#pragma once
// The boot screen's text console: the base font on the game bitmap, a pen that moves in 8-pixel
// cells, scrolling by one text line at the bottom, and the blinking cursor of sprite layer 0.

#include <cstdint>

#include "graphics/sprite_layer.h"

namespace zev {

struct BootConsole {
  Sprite* cursor = nullptr;
  int32_t x = 0;
  int32_t y = 0;
};

extern BootConsole bootConsole;

void resetConsole(BootConsole& console);
void consolePrint(BootConsole& console, const char* text, uint8_t colour = 255);
void consoleNewLine(BootConsole& console);
void consoleCursorOff(BootConsole& console);
// Called by the frame presentation while the cursor blinks: shown on 10 frames of every 16.
void updateConsoleCursor(BootConsole& console, uint32_t frame);

}  // namespace zev
