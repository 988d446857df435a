#pragma once
// Reads text off a picture of the game: each 8 x 8 cell is compared with the base font's glyphs.
// A cell reads as the glyph whose shape is exactly the set of pixels of one colour in the cell,
// so drop shadows (drawn in another colour) and a neighbour's shadow spilling in do not disturb
// it. Works on the game bitmap and on screen captures (at their origin and scale).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zev::test {

// Bit y * 8 + x of shape[g] is set where glyph g puts a pixel.
struct GlyphShapes {
  std::array<uint64_t, 256> shape{};
};

// From a 16 x 16 sheet of 8 x 8 glyphs (pixels non-zero where a glyph is drawn), glyph g at
// column g % 16 and row g / 16.
inline GlyphShapes shapesFromSheet(const std::vector<uint8_t>& pixels, int width) {
  GlyphShapes s;
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (pixels[static_cast<std::size_t>((g / 16) * 8 + y) * width + (g % 16) * 8 + x])
          s.shape[g] |= uint64_t{1} << (y * 8 + x);
  return s;
}

struct Cell {
  char glyph = ' ';  // ' ' for an empty cell, '?' when no glyph matches
  uint8_t colour = 0;
  int code = 0;      // the glyph code; 0 for an empty cell, -1 when none matches
};

// Palette index of the picture at (x, y) in game bitmap pixels.
using PixelAt = std::function<uint8_t(int x, int y)>;

inline Cell readCellAt(const GlyphShapes& shapes, const PixelAt& at, int left, int top) {
  uint8_t pixels[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = at(left + x, top + y);
  Cell cell;
  uint8_t colours[64];
  int colourCount = 0;
  for (int i = 0; i < 64; ++i) {
    if (pixels[i] == 0) continue;
    bool seen = false;
    for (int k = 0; k < colourCount && !seen; ++k) seen = colours[k] == pixels[i];
    if (!seen) colours[colourCount++] = pixels[i];
  }
  for (int k = 0; k < colourCount; ++k) {
    uint64_t mask = 0;
    for (int j = 0; j < 64; ++j)
      if (pixels[j] == colours[k]) mask |= uint64_t{1} << j;
    // Printable codes first: other codes may repeat their shapes.
    for (int pass = 0; pass < 2; ++pass)
      for (int g = 1; g < 256; ++g) {
        const bool printable = g >= 0x20 && g < 0x7F;
        if (printable != (pass == 0) || shapes.shape[g] == 0 || shapes.shape[g] != mask) continue;
        cell.glyph = printable ? static_cast<char>(g) : '?';
        cell.code = g;
        cell.colour = colours[k];
        return cell;
      }
  }
  if (colourCount > 0) {
    cell.glyph = '?';
    cell.code = -1;
  }
  return cell;
}

inline Cell readCell(const GlyphShapes& shapes, const PixelAt& at, int column, int row) {
  return readCellAt(shapes, at, 8 * column, 8 * row);
}

// The text of a row of cells starting at a pixel position, trailing blanks removed.
inline std::string readTextAt(const GlyphShapes& shapes, const PixelAt& at, int left, int top, int cells) {
  std::string text;
  for (int c = 0; c < cells; ++c) text += readCellAt(shapes, at, left + 8 * c, top).glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Row r of the 28 x 36 grid.
inline std::string readRow(const GlyphShapes& shapes, const PixelAt& at, int row) {
  return readTextAt(shapes, at, 0, 8 * row, 28);
}

inline std::vector<std::string> readRows(const GlyphShapes& shapes, const PixelAt& at) {
  std::vector<std::string> rows;
  for (int r = 0; r < 36; ++r) rows.push_back(readRow(shapes, at, r));
  return rows;
}

// The colour of the first non-blank cell of a text found in a row, or -1 when it is not there.
inline int colourOf(const GlyphShapes& shapes, const PixelAt& at, int row, const std::string& text) {
  const std::string line = readRow(shapes, at, row);
  const auto pos = line.find(text);
  if (pos == std::string::npos) return -1;
  for (std::size_t i = pos; i < pos + text.size(); ++i)
    if (text[i - pos] != ' ') return readCell(shapes, at, static_cast<int>(i), row).colour;
  return -1;
}

}  // namespace zev::test
