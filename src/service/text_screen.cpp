/*
 * Holds text as a grid of glyphs and colours and repaints the whole game bitmap from it. Writing
 * text changes the grid alone, so it reaches the bitmap with the next render.
 */
#include "service/text_screen.h"

#include "core/board.h"

namespace zev {

void clearTextScreen(TextScreen& screen, Board& board) {
  for (int32_t c = 0; c < TEXT_COLUMNS; ++c)
    for (int32_t r = 0; r < TEXT_ROWS; ++r) {
      screen.glyphs[c][r] = 0;
      screen.colours[c][r] = 255;
    }
  renderTextScreen(screen, board);
}

void renderTextScreen(const TextScreen& screen, Board& board) {
  Bitmap* bitmap = board.gameBitmap;
  clearBitmap(bitmap, 0);
  Font& font = baseFont(board);
  for (int32_t r = 0; r < TEXT_ROWS; ++r)
    for (int32_t c = 0; c < TEXT_COLUMNS; ++c) {
      // The last cell, column 27 and row 35, starts at pixel 216, 280, so the grid spans 224 x 288
      // pixels.
      const auto x = static_cast<int16_t>(8 * c), y = static_cast<int16_t>(8 * r);
      if (screen.shadow)
        drawGlyphShadow(font, screen.glyphs[c][r], bitmap, x, y, screen.colours[c][r]);
      else
        drawGlyph(font, screen.glyphs[c][r], bitmap, x, y, screen.colours[c][r]);
    }
}

void putChar(TextScreen& screen, uint8_t glyph, int32_t column, int32_t row, uint8_t colour) {
  if (column < 0 || column >= TEXT_COLUMNS || row < 0 || row >= TEXT_ROWS) return;
  screen.glyphs[column][row] = glyph;
  screen.colours[column][row] = colour;
}

void putText(TextScreen& screen, const char* text, int32_t column, int32_t row, uint8_t colour) {
  if (!text) return;
  // A negative starting column is allowed: putChar drops the cells before column 0 and the rest of
  // the text appears.
  for (const char* p = text; *p && column < TEXT_COLUMNS; ++p, ++column)
    putChar(screen, static_cast<uint8_t>(*p), column, row, colour);
}

}  // namespace zev
