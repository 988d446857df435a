#pragma once
// The boot screen's text console: the base font on the game bitmap, a pen that moves in 8-pixel
// cells, scrolling by one text line at the bottom, and the blinking cursor of sprite layer 0.
// The board holds the one console (its pen is where the frame presentation shows the cursor).

#include <cstdint>

#include "graphics/sprite_layer.h"

namespace zev {

struct Board;

struct BootConsole {
  Sprite* cursor = nullptr;
  int32_t x = 0;
  int32_t y = 0;
};

void resetConsole(Board& board);
void consolePrint(Board& board, const char* text, uint8_t colour = 255);
void consoleNewLine(Board& board);
void consoleCursorOff(Board& board);
// Called by the frame presentation while the cursor blinks: shown on 10 frames of every 16.
void updateConsoleCursor(BootConsole& console, uint32_t frame);

}  // namespace zev
