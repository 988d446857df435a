#pragma once
// What every service screen shares: the menu cursor, the confirmation, the footer, the colours.

#include <cstdint>

#include "input/input.h"
#include "service/text_screen.h"

namespace zev {

constexpr uint8_t TITLE_COLOUR = 220;  // also "OFF"
constexpr uint8_t LABEL_COLOUR = 255;
constexpr uint8_t CURSOR_COLOUR = 250;  // also "GRAND TOTAL"
constexpr uint8_t DISABLED_COLOUR = 126;
constexpr uint8_t VALUE_COLOUR = 70;    // also "ON " and the maker's address
constexpr uint8_t VERSION_COLOUR = 75;  // also the maker lines and "CHARACTER:"
constexpr uint8_t INSTRUCTION_COLOUR = 225;

constexpr int32_t CURSOR_COLUMN = 3;
constexpr uint8_t CURSOR_GLYPH = '>';
constexpr int32_t BLINK_PERIOD = 32;
constexpr int32_t BLINK_SHOWN = 23;  // frames of each period the cursor shows

// A cursor over items on rows firstRow, firstRow + rowStep, ...
struct MenuCursor {
  int32_t selection = 0;
  int32_t count = 1;
  int32_t firstRow = 0;
  int32_t rowStep = 2;
  int32_t blink = 0;
  int32_t lastAxis = 0;  // the vertical axis seen on the previous frame
};

// A cursor whose previous axis is the current one, so that a stick already held does not move
// it.
MenuCursor makeCursor(const Input& input, int32_t selection, int32_t count, int32_t firstRow, int32_t rowStep);
int32_t cursorRow(const MenuCursor& cursor, int32_t item);
// Moves one step when the vertical axis leaves the centre, wrapping at both ends, then shows the
// blinking cursor. Once per frame.
void updateCursor(TextScreen& screen, MenuCursor& cursor, const Input& input);

// Button 0 or 3 pressed since the last frame.
bool confirmed(const Input& input);

// The maker's address, the version line and the maker lines.
void putFooter(TextScreen& screen);

}  // namespace zev
