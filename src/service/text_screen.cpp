/*
 * Keeps one global grid of glyphs and colours, which putChar and putText edit and renderTextScreen
 * turns into pixels. Nothing written shows before a render, and cells keep their content until
 * they are overwritten or cleared.
 */
#include "service/text_screen.h"

#include "core/board.h"

namespace zev {

TextScreen textScreen = {};
int32_t textShadow = 1;

void clearTextScreen(Board& board) {
  for (int32_t c = 0; c < TEXT_COLUMNS; ++c)
    for (int32_t r = 0; r < TEXT_ROWS; ++r) {
      textScreen.glyphs[c][r] = 0;
      textScreen.colours[c][r] = 255;
    }
  renderTextScreen(board);
}

void renderTextScreen(Board& board) {
  Bitmap* bitmap = board.gameBitmap;
  // The whole bitmap is wiped on each render, so anything drawn outside the grid has to come
  // afterwards.
  clearBitmap(bitmap, 0);
  Font& font = baseFont(board);
  for (int32_t r = 0; r < TEXT_ROWS; ++r)
    for (int32_t c = 0; c < TEXT_COLUMNS; ++c) {
      const auto x = static_cast<int16_t>(8 * c), y = static_cast<int16_t>(8 * r);
      if (textShadow == 1)
        drawGlyphShadow(font, textScreen.glyphs[c][r], bitmap, x, y, textScreen.colours[c][r]);
      else
        drawGlyph(font, textScreen.glyphs[c][r], bitmap, x, y, textScreen.colours[c][r]);
    }
}

void putChar(uint8_t glyph, int32_t column, int32_t row, uint8_t colour) {
  if (column < 0 || column >= TEXT_COLUMNS || row < 0 || row >= TEXT_ROWS) return;
  textScreen.glyphs[column][row] = glyph;
  textScreen.colours[column][row] = colour;
}

void putText(const char* text, int32_t column, int32_t row, uint8_t colour) {
  if (!text) return;
  // A negative start column loses only the characters left of the grid: from column -2, the third
  // character lands in column 0.
  for (const char* p = text; *p && column < TEXT_COLUMNS; ++p, ++column)
    putChar(static_cast<uint8_t>(*p), column, row, colour);
}

}  // namespace zev
