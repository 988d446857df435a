#pragma once
// The character grid the service screens are drawn on: 28 columns by 36 rows of 8 x 8 cells over
// the whole game bitmap, each cell a base-font glyph in a colour. Each screen keeps its own.

#include <cstdint>

namespace zev {

constexpr int32_t TEXT_COLUMNS = 28;
constexpr int32_t TEXT_ROWS = 36;

struct TextScreen {
  uint8_t glyphs[TEXT_COLUMNS][TEXT_ROWS] = {};
  uint8_t colours[TEXT_COLUMNS][TEXT_ROWS] = {};
  bool shadow = true;  // cells are drawn with the drop shadow
};

struct Board;

// Every cell becomes glyph 0 in colour 255; then the screen is rendered.
void clearTextScreen(TextScreen& screen, Board& board);
// Clears the game bitmap to 0 and draws every cell with the base font.
void renderTextScreen(const TextScreen& screen, Board& board);
// Cells outside the grid are ignored.
void putChar(TextScreen& screen, uint8_t glyph, int32_t column, int32_t row, uint8_t colour);
// One cell per byte from the column on, up to the text's end or the last column.
void putText(TextScreen& screen, const char* text, int32_t column, int32_t row, uint8_t colour);

}  // namespace zev
