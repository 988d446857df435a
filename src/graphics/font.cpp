/*
 * Cuts an image into 256 equally sized glyph bitmaps and draws codes and strings with them through
 * masked blits. In a single-colour font a glyph supplies only its mask, and the pixels come from
 * the first cached colour cell, so setColour has to bring the wanted colour to the front before
 * glyphAt runs. The public draw functions narrow the results of shared helpers, and the shadow and
 * in-colour forms switch the current colour, draw and switch back. Drawing therefore changes the
 * font for a moment, and two threads must not draw with one font at once. Until buildFont has run,
 * drawing returns 0.
 */
#include "graphics/font.h"

#include <cstring>

#include "common/status.h"
#include "graphics/image.h"

namespace zev {
namespace {

constexpr int32_t COLOUR_CELLS = 16;

// Each colour of the 6x6x6 cube (40 + 36r + 6g + b) shades to the cube colour of half its levels;
// the first 40 colours shade to the mid grey 126, and black stays black.
void fillShadeTable(uint8_t table[256]) {
  table[0] = 0;
  for (int c = 1; c <= 40; ++c) table[c] = 126;
  for (int c = 41; c <= 255; ++c) {
    const int j = c - 40;
    const int r = (j / 36) % 6, g = (j / 6) % 6, b = j % 6;
    // The integer halves drop the remainder: colour 255 has levels 5, 5, 5, which become 2, 2, 2,
    // so 40 + 72 + 12 + 2 = 126.
    const int shade = 40 + (r / 2) * 36 + (g / 2) * 6 + b / 2;
    // Levels that all halve to 0 would land on 40; they are stored as 0 instead. Colour 41, with
    // levels 0, 0, 1, is one of these.
    table[c] = static_cast<uint8_t>(shade == 40 ? 0 : shade);
  }
}

// Returns the horizontal advance, which is the full glyph width even when clipping hides the
// glyph, or 0 when the slot or the colour cell is missing.
int32_t glyphAt(Font& font, uint8_t code, Bitmap* destination, int32_t x, int32_t y) {
  Bitmap* glyph = font.glyphs[code];
  if (!glyph) return 0;
  if (font.fontFlags & FONT_MULTICOLOUR) {
    blitMasked(glyph, destination, x, y);
  } else {
    const Bitmap* cell = font.colourCells[0];
    if (!cell) return 0;
    // The glyph's mask holds its shape; for one draw its pixels are the current colour's cell.
    uint8_t* own = glyph->pixels;
    // Glyphs and cells are created with the same size, so the borrowed plane has the pitch and
    // rows the blit expects. The glyph's own plane must be put back afterwards, or glyph and cell
    // would share one plane when destroyFont frees both.
    glyph->pixels = cell->pixels;
    blitMasked(glyph, destination, x, y);
    glyph->pixels = own;
  }
  return font.glyphWidth;
}

int32_t glyphInColour(Font& font, uint8_t code, Bitmap* destination, int32_t x, int32_t y,
                      uint8_t colour) {
  // Switching back is cheap: the previous colour now sits second in the cache, so setColour finds
  // its cell and moves it without filling it again.
  const uint8_t previous = font.currentColour;
  setColour(font, colour);
  const int32_t advance = glyphAt(font, code, destination, x, y);
  setColour(font, previous);
  return advance;
}

// Draws a string along one axis; returns its length in bytes times the glyph width.
int32_t textAt(Font& font, const char* text, Bitmap* destination, int32_t x, int32_t y, bool vertical) {
  // cutGlyphs makes the colour cells after all the glyphs, for multicolour fonts too, so a first
  // cell means that every glyph slot is filled.
  if (!text || !font.colourCells[0]) return 0;
  const int32_t step = vertical ? font.glyphHeight : font.glyphWidth;
  int32_t n = 0;
  for (const char* p = text; *p; ++p, ++n) {
    const int32_t along = n * step;
    // The cast keeps codes above 127 from becoming negative indices where char is signed. With
    // 8x16 glyphs at (10, 20), the second glyph of a vertical string goes to (10, 36), and two
    // glyphs still return 16.
    glyphAt(font, static_cast<uint8_t>(*p), destination, vertical ? x : x + along, vertical ? y + along : y);
  }
  return n * font.glyphWidth;
}

int32_t textInColour(Font& font, const char* text, Bitmap* destination, int32_t x, int32_t y,
                     bool vertical, uint8_t colour) {
  const uint8_t previous = font.currentColour;
  setColour(font, colour);
  const int32_t advance = textAt(font, text, destination, x, y, vertical);
  setColour(font, previous);
  return advance;
}

int32_t textShadow(Font& font, const char* text, Bitmap* destination, int32_t x, int32_t y, bool vertical) {
  // The shadow goes down first so that the text covers it where they overlap. Its shade is looked
  // up before textInColour changes the current colour. In a multicolour font setColour does
  // nothing, so this pass draws the glyphs in their own colours.
  textInColour(font, text, destination, x + 1, y + 1, vertical, font.shadeTable[font.currentColour]);
  return textAt(font, text, destination, x, y, vertical);
}

int32_t glyphShadow(Font& font, uint8_t code, Bitmap* destination, int32_t x, int32_t y) {
  glyphInColour(font, code, destination, x + 1, y + 1, font.shadeTable[font.currentColour]);
  return glyphAt(font, code, destination, x, y);
}

// Glyph i's cell in the image, by the layout bits.
void cellOf(uint32_t flags, int32_t i, int32_t perRow, int32_t& column, int32_t& row) {
  if (flags & FONT_GRID) {
    column = i % perRow;
    row = i / perRow;
  } else if (flags & FONT_VERTICAL) {
    column = 0;
    row = i;
  } else {
    column = i;
    row = 0;
  }
}

// Each bitmap is stored in the font as soon as it is ready, so after a failure part way
// destroyFont can still free what was made.
int32_t cutGlyphs(Font& font, Bitmap* image, int32_t count, int32_t w, int32_t h, uint32_t flags,
                  int32_t perRow) {
  // The image's top-left pixel gives the background colour of a multicolour font. It is read after
  // any inversion by buildFont, so it matches the pixels copied below.
  const uint8_t key = image->pixels[0];
  for (int32_t i = 0; i < count; ++i) {
    Bitmap* glyph = nullptr;
    int32_t status = createBitmap(&glyph, static_cast<int16_t>(w), static_cast<int16_t>(h));
    if (status != STATUS_OK) return status;
    // A cell the image does not cover comes out empty.
    clearBitmap(glyph, 0);
    fillMask(glyph, 0);
    int32_t column = 0, row = 0;
    cellOf(flags, i, perRow, column, row);
    // Negative offsets slide the wanted cell onto the glyph's origin and clipping drops the rest:
    // for 8x8 glyphs, column 3, row 2 draws the image at (-24, -16).
    blitCopy(image, glyph, -w * column, -h * row);
    if (flags & FONT_MULTICOLOUR) {
      // maskFromKey only clears bytes, so the mask must be all 255 beforehand.
      fillMask(glyph, 255);
      maskFromKey(glyph, key);
    } else {
      // The copied pixels become the mask, so in the image 255 means ink and 0 means background.
      // FONT_INVERT serves images drawn the other way round.
      swapPlanes(glyph);
    }
    font.glyphs[i] = glyph;
  }
  // Codes past count get blank glyphs: their zero mask draws nothing, yet they advance like the
  // others.
  for (int32_t i = count; i < 256; ++i) {
    Bitmap* glyph = nullptr;
    int32_t status = createBitmap(&glyph, static_cast<int16_t>(w), static_cast<int16_t>(h));
    if (status != STATUS_OK) return status;
    clearBitmap(glyph, 0);
    fillMask(glyph, 0);
    font.glyphs[i] = glyph;
  }
  // Key 0 with a cell filled with 0 makes each entry a valid cache entry for colour 0 from the
  // start.
  for (int32_t k = 0; k < COLOUR_CELLS; ++k) {
    font.colourKeys[k] = 0;
    Bitmap* cell = nullptr;
    int32_t status = createBitmap(&cell, static_cast<int16_t>(w), static_cast<int16_t>(h));
    if (status != STATUS_OK) return status;
    clearBitmap(cell, 0);
    fillMask(cell, 0);
    font.colourCells[k] = cell;
  }
  return STATUS_OK;
}

}  // namespace

Font::Font()
    : glyphs{},
      colourKeys{},
      colourCells{},
      glyphCount(0),
      glyphWidth(0),
      glyphHeight(0),
      currentColour(0),
      shadeTable{},
      fontFlags(0) {
  // destroyFont leaves this table alone, so it is filled once and survives rebuilding the font.
  fillShadeTable(shadeTable);
}

Font::~Font() { destroyFont(*this); }

// The image stays the caller's. Glyphs are copies, and an inverted image is inverted back before
// returning, whether or not the cutting succeeded.
int32_t buildFont(Font& font, Bitmap* image, int32_t count, int32_t glyphWidth, int32_t glyphHeight,
                  uint32_t flags) {
  if (count > 256) count = 256;
  if (!image || count < 1 || glyphWidth < 1 || glyphHeight < 1 || glyphWidth > INT16_MAX ||
      glyphHeight > INT16_MAX)
    return STATUS_BAD_PARAMETER;
  // A grid narrower than one glyph has no cells per row to divide by.
  const int32_t perRow = image->width / glyphWidth;
  if ((flags & FONT_GRID) && perRow < 1) return STATUS_BAD_PARAMETER;

  // Parameters are checked before this point, so a rejected call keeps the old font; from here on
  // the old glyphs are gone even if cutting fails.
  destroyFont(font);
  font.glyphCount = static_cast<uint16_t>(count);
  font.glyphWidth = static_cast<uint16_t>(glyphWidth);
  font.glyphHeight = static_cast<uint16_t>(glyphHeight);
  font.fontFlags = flags;
  if (flags & FONT_INVERT) invertPixels(image);
  const int32_t status = cutGlyphs(font, image, count, glyphWidth, glyphHeight, flags, perRow);
  if (flags & FONT_INVERT) invertPixels(image);
  if (status != STATUS_OK) return status;
  font.currentColour = 0;
  // 255 differs from the current 0, so setColour does not return early but fills a cell and puts
  // it in front. A multicolour font ignores the call and stays at 0.
  setColour(font, 255);
  return STATUS_OK;
}

int32_t createFont(Font& font, FileHandle file, int32_t count, int32_t glyphWidth, int32_t glyphHeight,
                   uint32_t flags) {
  Bitmap* image = nullptr;
  int32_t status = loadImage(&image, file);
  if (status != STATUS_OK) return status;
  // A failed load returns before this call and leaves the font as it was. The image is freed on
  // either result.
  status = buildFont(font, image, count, glyphWidth, glyphHeight, flags);
  freeBitmap(image);
  return status;
}

void destroyFont(Font& font) {
  // Pointers are set to null as they are freed, because buildFont and the destructor both come
  // through here and may do so for the same font.
  for (Bitmap*& glyph : font.glyphs) {
    freeBitmap(glyph);
    glyph = nullptr;
  }
  for (Bitmap*& cell : font.colourCells) {
    freeBitmap(cell);
    cell = nullptr;
  }
  std::memset(font.colourKeys, 0, sizeof font.colourKeys);
  font.glyphCount = 0;
  font.glyphWidth = 0;
  font.glyphHeight = 0;
  font.currentColour = 0;
  font.fontFlags = 0;
}

// Keeps the cache in order of last use, with currentColour equal to the first key; the early
// return depends on that. With keys 5, 9, 2, asking for 2 gives 2, 5, 9 and moves its cell without
// filling it.
void setColour(Font& font, uint8_t colour) {
  if (colour == font.currentColour || (font.fontFlags & FONT_MULTICOLOUR)) return;
  int32_t k = COLOUR_CELLS - 1;  // the least recently used when the colour is not cached
  bool found = false;
  for (int32_t i = 0; i < COLOUR_CELLS; ++i) {
    if (font.colourKeys[i] == colour) {
      k = i;
      found = true;
      break;
    }
  }
  // The cell is saved before the shift overwrites its slot. The shift runs from k downwards so
  // that each entry is read before it is replaced.
  Bitmap* cell = font.colourCells[k];
  for (int32_t i = k; i > 0; --i) {
    font.colourKeys[i] = font.colourKeys[i - 1];
    font.colourCells[i] = font.colourCells[i - 1];
  }
  font.colourKeys[0] = colour;
  font.colourCells[0] = cell;
  // Only a reused cell needs filling. It is null in a font that was never built.
  if (!found && cell) clearBitmap(cell, colour);
  font.currentColour = colour;
}

int16_t drawGlyph(Font& font, uint8_t code, Bitmap* destination, int16_t x, int16_t y) {
  // Helpers work in 32 bits, so a shadow offset or a long string added to a 16-bit position cannot
  // wrap around to the opposite side.
  return static_cast<int16_t>(glyphAt(font, code, destination, x, y));
}

int16_t drawGlyphShadow(Font& font, uint8_t code, Bitmap* destination, int16_t x, int16_t y) {
  return static_cast<int16_t>(glyphShadow(font, code, destination, x, y));
}

int16_t drawText(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y) {
  return static_cast<int16_t>(textAt(font, text, destination, x, y, false));
}

int16_t drawTextShadow(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y) {
  return static_cast<int16_t>(textShadow(font, text, destination, x, y, false));
}

int16_t drawTextVertical(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y) {
  return static_cast<int16_t>(textAt(font, text, destination, x, y, true));
}

int16_t drawTextVerticalShadow(Font& font, const char* text, Bitmap* destination, int16_t x,
                               int16_t y) {
  return static_cast<int16_t>(textShadow(font, text, destination, x, y, true));
}

int16_t drawGlyph(Font& font, uint8_t code, Bitmap* destination, int16_t x, int16_t y, uint8_t colour) {
  return static_cast<int16_t>(glyphInColour(font, code, destination, x, y, colour));
}

int16_t drawGlyphShadow(Font& font, uint8_t code, Bitmap* destination, int16_t x, int16_t y,
                        uint8_t colour) {
  const uint8_t previous = font.currentColour;
  // The colour must be set before glyphShadow, which derives the shade from the current colour.
  // The shadow pass returns to this colour, and the last call returns to the caller's.
  setColour(font, colour);
  const int32_t advance = glyphShadow(font, code, destination, x, y);
  setColour(font, previous);
  return static_cast<int16_t>(advance);
}

int16_t drawText(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y,
                 uint8_t colour) {
  return static_cast<int16_t>(textInColour(font, text, destination, x, y, false, colour));
}

int16_t drawTextShadow(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y,
                       uint8_t colour) {
  const uint8_t previous = font.currentColour;
  setColour(font, colour);
  const int32_t advance = textShadow(font, text, destination, x, y, false);
  setColour(font, previous);
  return static_cast<int16_t>(advance);
}

int16_t drawTextVertical(Font& font, const char* text, Bitmap* destination, int16_t x, int16_t y,
                         uint8_t colour) {
  return static_cast<int16_t>(textInColour(font, text, destination, x, y, true, colour));
}

int16_t drawTextVerticalShadow(Font& font, const char* text, Bitmap* destination, int16_t x,
                               int16_t y, uint8_t colour) {
  const uint8_t previous = font.currentColour;
  // Setting the colour around the whole of textShadow makes both passes depend on it: the shade
  // for the shadow and the colour itself for the text.
  setColour(font, colour);
  const int32_t advance = textShadow(font, text, destination, x, y, true);
  setColour(font, previous);
  return static_cast<int16_t>(advance);
}

}  // namespace zev
