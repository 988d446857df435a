#pragma once
// Glyph fonts: 256 single-colour glyphs cut from an image, drawn in a colour by masking a
// colour-filled cell through the glyph's mask, with a 16-entry cache of colour cells and a
// drop-shadow colour for every colour.

#include <cstdint>

#include "files/file_layer.h"
#include "graphics/bitmap.h"

namespace zev {

constexpr uint32_t FONT_VERTICAL = 0x1;
constexpr uint32_t FONT_GRID = 0x2;
constexpr uint32_t FONT_INVERT = 0x10;
constexpr uint32_t FONT_MULTICOLOUR = 0x100;

struct Font {
  Bitmap* glyphs[256];
  uint8_t colourKeys[16];  // most recently used first
  Bitmap* colourCells[16];
  uint16_t glyphCount;
  uint16_t glyphWidth;   // also the horizontal advance
  uint16_t glyphHeight;  // also the vertical advance
  uint8_t currentColour;
  uint8_t shadeTable[256];
  uint32_t fontFlags;

  Font();  // empty, shade table filled
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
};

int32_t createFont(Font& font, FileHandle file, int32_t count, int32_t glyphWidth,
                   int32_t glyphHeight, uint32_t flags);
int32_t buildFont(Font& font, Bitmap* image, int32_t count, int32_t glyphWidth,
                  int32_t glyphHeight, uint32_t flags);
void destroyFont(Font& font);
void setColour(Font& font, uint8_t colour);

// Text is a zero-terminated string of glyph codes.
int16_t drawGlyph(Font& font, uint8_t code, Bitmap* destination, int16_t x, int16_t y);
int16_t drawGlyphShadow(Font& font, uint8_t code, Bitmap* destination, int16_t x, int16_t y);
int16_t drawText(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y);
int16_t drawTextShadow(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y);
int16_t drawTextVertical(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y);
int16_t drawTextVerticalShadow(Font& font, const char* text, Bitmap* destination, int16_t x,
                               int16_t y);

// In-colour forms: draw in colour, then put the previous current colour back.
int16_t drawGlyph(Font& font, uint8_t code, Bitmap* destination, int16_t x, int16_t y,
                  uint8_t colour);
int16_t drawGlyphShadow(Font& font, uint8_t code, Bitmap* destination, int16_t x, int16_t y,
                        uint8_t colour);
int16_t drawText(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y,
                 uint8_t colour);
int16_t drawTextShadow(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y,
                       uint8_t colour);
int16_t drawTextVertical(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y,
                         uint8_t colour);
int16_t drawTextVerticalShadow(Font& font, const char* text, Bitmap* destination, int16_t x,
                               int16_t y, uint8_t colour);

}  // namespace zev
