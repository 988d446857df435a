/*
 * Checks how a font is cut from an image, how its glyphs and texts are drawn, and how its cache of
 * colour cells behaves. Most tests build a small sheet whose ink comes from a formula, cut it into
 * a font, draw onto a plain target and compare each pixel with the same formula. A glyph's mask
 * carries the shape, and for ordinary fonts the current colour supplies the pixels. Setting a
 * colour reorders the cache that later draws rely on, so several tests look at the cache arrays
 * directly as well as at the drawn result.
 */
#include "graphics/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/status.h"
#include "graphics/image_encoder.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

// Unequal sides make a mix-up of width and height visible in the results, for example in the
// advance of vertical text.
constexpr int W = 4, H = 3;  // glyph cells, deliberately not square

// Ink of glyph i at (x, y) of its cell: a pattern that differs from glyph to glyph.
uint8_t ink(int i, int x, int y) {
  // Glyph 2 carries a partial mask byte, so drawing it shows whether bits are mixed rather than
  // whole bytes chosen. The other glyphs have only 0 and 255, which lets tests compare their ink
  // with 255.
  if (x == 3 && y == 2) return i == 2 ? 0x0F : 0;  // one mixing mask byte in glyph 2
  return (x + 2 * y + i) % 3 == 0 ? 255 : 0;
}

// An image of cells laid out columns x rows, glyph i at the given cell.
Bitmap* sheet(int columns, int rows, bool vertical = false, bool inRow = false) {
  // The caller owns the returned image and has to free it.
  Bitmap* image = nullptr;
  EXPECT_EQ(createBitmap(&image, static_cast<int16_t>(columns * W), static_cast<int16_t>(rows * H)), 0);
  clearBitmap(image, 0);
  const int count = columns * rows;
  for (int i = 0; i < count; ++i) {
    // In a 2 x 2 grid glyph 3 goes to column 1, row 1, so its first pixel is at x = 4, y = 3.
    const int c = vertical ? 0 : inRow ? i : i % columns;
    const int r = vertical ? i : inRow ? 0 : i / columns;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) image->pixels[(r * H + y) * image->pitch + c * W + x] = ink(i, x, y);
  }
  return image;
}

// Owns a bitmap filled with one colour and frees it at the end of the scope, so a failed ASSERT in
// a test does not leak it.
struct Target {
  Bitmap* b = nullptr;
  Target(int w, int h, uint8_t colour) {
    EXPECT_EQ(createBitmap(&b, static_cast<int16_t>(w), static_cast<int16_t>(h)), 0);
    clearBitmap(b, colour);
  }
  ~Target() { freeBitmap(b); }
  uint8_t at(int x, int y) const { return b->pixels[y * b->pitch + x]; }
  std::vector<uint8_t> all() const { return {b->pixels, b->pixels + b->pitch * b->rows}; }
};

void buildGrid(Font& font, int count = 4, uint32_t flags = FONT_GRID) {
  Bitmap* image = sheet(2, 2);
  // A fatal failure here leaves only this helper; the calling test carries on with whatever state
  // the font has.
  ASSERT_EQ(buildFont(font, image, count, W, H, flags), 0);
  // The image goes away before any drawing, so the font must hold its own copy of the glyph
  // shapes.
  freeBitmap(image);
}

TEST(FontTest, ShadeTable) {
  const struct {
    int colour, shade;
  } cases[] = {{0, 0},   {1, 126},  {40, 126}, {41, 0},   {255, 126}, {77, 0},
               {46, 0},  {83, 0},   {125, 82}, {251, 124}, {202, 118}, {20, 126}};
  Font font;
  // Nothing has been built yet: the shade table has to be ready as soon as a Font exists.
  for (const auto& c : cases) EXPECT_EQ(font.shadeTable[c.colour], c.shade) << c.colour;
}

TEST(FontTest, CutsGlyphsByLayout) {
  struct Case {
    const char* what;
    uint32_t flags;
    int columns, rows;
    bool vertical, inRow;
  } cases[] = {
      {"grid", FONT_GRID, 2, 2, false, false},
      {"grid wins over vertical", FONT_GRID | FONT_VERTICAL, 2, 2, false, false},
      {"one column", FONT_VERTICAL, 1, 4, true, false},
      {"one row", 0, 4, 1, false, true},
  };
  for (const Case& c : cases) {
    Bitmap* image = sheet(c.columns, c.rows, c.vertical, c.inRow);
    Font font;
    ASSERT_EQ(buildFont(font, image, 4, W, H, c.flags), 0) << c.what;
    freeBitmap(image);
    EXPECT_EQ(font.glyphCount, 4);
    EXPECT_EQ(font.glyphWidth, W);
    EXPECT_EQ(font.glyphHeight, H);
    EXPECT_EQ(font.fontFlags, c.flags);
    for (int i = 0; i < 4; ++i)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          ASSERT_EQ(font.glyphs[i]->mask[y * font.glyphs[i]->pitch + x], ink(i, x, y))
              << c.what << " glyph " << i << " at " << x << "," << y;
    for (int i = 4; i < 256; ++i) {
      // Slots past the cut glyphs still hold a bitmap, with an empty mask, so any byte of a text
      // finds a glyph to look up.
      ASSERT_NE(font.glyphs[i], nullptr);
      for (int k = 0; k < font.glyphs[i]->pitch * H; ++k) ASSERT_EQ(font.glyphs[i]->mask[k], 0);
    }
  }
}

TEST(FontTest, RefusesBadParameters) {
  Bitmap* image = sheet(2, 2);
  const struct {
    const char* what;
    int count, w, h;
    uint32_t flags;
  } cases[] = {
      {"count 0", 0, W, H, FONT_GRID},
      {"negative count", -1, W, H, FONT_GRID},
      {"width 0", 4, 0, H, FONT_GRID},
      {"height 0", 4, W, 0, FONT_GRID},
      {"grid narrower than one glyph", 4, 2 * W + 1, H, FONT_GRID},
  };
  for (const auto& c : cases) {
    Font font;
    EXPECT_EQ(buildFont(font, image, c.count, c.w, c.h, c.flags), STATUS_BAD_PARAMETER) << c.what;
    Target t(8, 8, 1);
    // After a refused build the font must still be usable as an empty one: drawing returns a width
    // of 0.
    EXPECT_EQ(drawText(font, "\x01", t.b, 0, 0), 0) << c.what;
  }
  Font font;
  EXPECT_EQ(buildFont(font, nullptr, 4, W, H, FONT_GRID), STATUS_BAD_PARAMETER);
  // Too wide for one glyph is fine outside the grid layout.
  EXPECT_EQ(buildFont(font, image, 4, 2 * W + 1, H, 0), 0);
  // A count above 256 is cut down to one glyph per byte value rather than refused, even though
  // this sheet has only four cells. The font is also rebuilt here without being destroyed first.
  EXPECT_EQ(buildFont(font, image, 300, W, H, FONT_GRID), 0);
  EXPECT_EQ(font.glyphCount, 256);
  freeBitmap(image);
}

TEST(FontTest, DrawsTheGlyphShapeInTheCurrentColour) {
  Font font;
  buildGrid(font);
  EXPECT_EQ(font.currentColour, 255);
  setColour(font, 0xA5);
  Target t(12, 8, 0x3C);
  // Glyph 2 is chosen for its mixed byte. That byte lands at (6, 6), where 0xA5 & 0x0F and 0x3C &
  // 0xF0 combine to 0x35.
  EXPECT_EQ(drawGlyph(font, 2, t.b, 3, 4), W);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 3 && x < 3 + W && y >= 4 && y < 4 + H;
      const uint8_t m = inside ? ink(2, x - 3, y - 4) : 0;
      EXPECT_EQ(t.at(x, y), (0xA5 & m) | (0x3C & ~m)) << x << "," << y;
    }
}

TEST(FontTest, TextAdvancesAndSkipsGlyphsNeverCut) {
  Font font;
  buildGrid(font, 3);  // glyph 3 exists in the image but is not cut
  Target t(20, 10, 0);
  // Glyph 3 draws nothing but still takes up its width, so glyph 1 starts at x = 2 + 4 and the
  // total is 8.
  EXPECT_EQ(drawText(font, "\x03\x01", t.b, 2, 1, 255), 2 * W);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      EXPECT_EQ(t.at(2 + x, 1 + y), 0);
      EXPECT_EQ(t.at(2 + W + x, 1 + y), ink(1, x, y) == 255 ? 255 : 0);
    }

  Target before(20, 10, 0);
  EXPECT_EQ(drawText(font, "", t.b, 0, 0), 0);
  EXPECT_EQ(drawTextShadow(font, "", t.b, 0, 0), 0);
  Target blank(20, 10, 0);
  EXPECT_EQ(drawText(font, "", blank.b, 0, 0), 0);
  EXPECT_EQ(blank.all(), before.all());

  // Vertical text steps by the glyph height and reports bytes times the glyph width.
  Target v(10, 20, 0);
  // The pen goes down 9 rows in all, but the result is 3 bytes times width 4, which is 12.
  EXPECT_EQ(drawTextVertical(font, "\x01\x01\x01", v.b, 0, 0), 3 * W);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) EXPECT_EQ(v.at(x, k * H + y), ink(1, x, y) == 255 ? 255 : 0);
}

TEST(FontTest, GlyphAtNegativeXIsClipped) {
  Font font;
  buildGrid(font);
  Target t(6, 4, 0);
  // Only the glyph's last column is left, and it lands in column 0. Its ink is set in the first
  // row alone.
  drawGlyph(font, 0, t.b, -3, 0);
  for (int y = 0; y < H; ++y) EXPECT_EQ(t.at(0, y), ink(0, 3, y) == 255 ? 255 : 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 1; x < 6; ++x) EXPECT_EQ(t.at(x, y), 0);
}

TEST(FontTest, ShadowIsDrawnBelowRightInTheShadeColour) {
  Font font;
  buildGrid(font);
  setColour(font, 70);  // green shades to 40 + 0 + 2*6 + 0 = 52
  ASSERT_EQ(font.shadeTable[70], 52);
  Target t(10, 10, 0);
  EXPECT_EQ(drawGlyphShadow(font, 1, t.b, 2, 2), W);
  EXPECT_EQ(font.currentColour, 70);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The glyph is looked at first because it must cover its own shadow where the two overlap;
      // the shadow is the same shape moved by one pixel right and down.
      const bool glyph = x >= 2 && x < 2 + W && y >= 2 && y < 2 + H && ink(1, x - 2, y - 2) == 255;
      const bool shadow = x >= 3 && x < 3 + W && y >= 3 && y < 3 + H && ink(1, x - 3, y - 3) == 255;
      EXPECT_EQ(t.at(x, y), glyph ? 70 : shadow ? 52 : 0) << x << "," << y;
    }
  // The text forms put their shadow in the same place.
  Target text(10, 10, 0);
  drawTextShadow(font, "\x01", text.b, 2, 2);
  EXPECT_EQ(text.all(), t.all());
  Target column(10, 10, 0);
  drawTextVerticalShadow(font, "\x01", column.b, 2, 2);
  EXPECT_EQ(column.all(), t.all());
}

TEST(FontTest, InColourFormsPutTheColourBack) {
  Font font;
  buildGrid(font);
  setColour(font, 33);
  Target t(30, 30, 0);
  drawGlyph(font, 1, t.b, 0, 0, 200);
  EXPECT_EQ(font.currentColour, 33);
  drawGlyphShadow(font, 1, t.b, 0, 0, 201);
  EXPECT_EQ(font.currentColour, 33);
  EXPECT_EQ(drawText(font, "\x01\x02", t.b, 0, 0, 202), 2 * W);
  EXPECT_EQ(drawTextShadow(font, "\x01\x02", t.b, 0, 0, 203), 2 * W);
  EXPECT_EQ(drawTextVertical(font, "\x01\x02", t.b, 0, 0, 204), 2 * W);
  EXPECT_EQ(drawTextVerticalShadow(font, "\x01\x02", t.b, 0, 0, 205), 2 * W);
  // Each form above was given a different colour for one call. Afterwards both the current colour
  // and the front of the cache must be back at 33, or the next plain draw would use the wrong
  // cell.
  EXPECT_EQ(font.currentColour, 33);
  EXPECT_EQ(font.colourKeys[0], 33);

  // The colour really is the one given.
  Target one(W, H, 0);
  drawGlyph(font, 1, one.b, 0, 0, 99);
  EXPECT_EQ(one.at(0, 0), ink(1, 0, 0) == 255 ? 99 : 0);
}

TEST(FontTest, ColourCacheKeepsSixteenMostRecent) {
  Font font;
  buildGrid(font);
  ASSERT_EQ(font.colourKeys[0], 255);
  // Seventeen different colours in a row: the first falls out.
  for (int c = 1; c <= 17; ++c) setColour(font, static_cast<uint8_t>(c));
  // The newest colour is at the front: slot 0 holds 17 and slot 15 holds 2. Colour 1 has dropped
  // out, as has the initial 255.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(font.colourKeys[k], 17 - k);

  // A cached colour comes to the front with its cell, without refilling it.
  Bitmap* cellOf5 = font.colourCells[12];
  ASSERT_EQ(font.colourKeys[12], 5);
  cellOf5->pixels[0] = 0xEE;  // a refill would overwrite this
  setColour(font, 5);
  EXPECT_EQ(font.colourCells[0], cellOf5);
  EXPECT_EQ(cellOf5->pixels[0], 0xEE);
  EXPECT_EQ(font.colourKeys[0], 5);
  // Only the entries in front of the old slot move back by one: 17 goes from slot 0 to slot 1,
  // while colour 4 stays in slot 13.
  EXPECT_EQ(font.colourKeys[1], 17);
  EXPECT_EQ(font.colourKeys[13], 4);
  // Undoes the marker, so the cell is again filled evenly with its key's colour.
  cellOf5->pixels[0] = 5;

  // Setting the current colour again changes nothing.
  uint8_t keys[16];
  Bitmap* cells[16];
  std::memcpy(keys, font.colourKeys, sizeof keys);
  std::memcpy(cells, font.colourCells, sizeof cells);
  setColour(font, 5);
  EXPECT_EQ(std::memcmp(keys, font.colourKeys, sizeof keys), 0);
  EXPECT_EQ(std::memcmp(cells, font.colourCells, sizeof cells), 0);
}

// Whatever the order of colours, every cell holds exactly its key's colour and no cell is lost.
TEST(FontTest, ColourCellsAlwaysMatchTheirKeys) {
  Font font;
  buildGrid(font);
  std::mt19937 rng(99);
  for (int step = 0; step < 2000; ++step) {
    // This gives 24 possible colours, multiples of 11 from 0 to 253. That is more than the 16
    // slots, so the run mixes hits with evictions.
    const auto c = static_cast<uint8_t>(rng() % 24 * 11);
    setColour(font, c);
    ASSERT_EQ(font.currentColour, c);
    ASSERT_EQ(font.colourKeys[0], c);
    for (int k = 0; k < 16; ++k) {
      const Bitmap* cell = font.colourCells[k];
      // If two slots shared a cell, filling one would change the colour of the other, and some
      // other cell would have dropped out of the cache.
      for (int k2 = 0; k2 < k; ++k2) ASSERT_NE(font.colourCells[k2], cell);
      if (step > 40) {  // by now every cell has been filled at least once
        for (int i = 0; i < cell->pitch * cell->rows; ++i) ASSERT_EQ(cell->pixels[i], font.colourKeys[k]);
      }
    }
  }
}

TEST(FontTest, InvertedImagesAreComplementedAndPutBack) {
  Bitmap* image = sheet(2, 2);
  // The sheet is stored complemented, so building with FONT_INVERT has to turn it back for the
  // masks to equal the original ink.
  for (int i = 0; i < image->pitch * image->rows; ++i) image->pixels[i] = static_cast<uint8_t>(255 - image->pixels[i]);
  const std::vector<uint8_t> stored(image->pixels, image->pixels + image->pitch * image->rows);
  Font font;
  ASSERT_EQ(buildFont(font, image, 4, W, H, FONT_GRID | FONT_INVERT), 0);
  // The caller's image must read the same after the build as before it, since the same image may
  // be used again.
  EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + image->pitch * image->rows), stored);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) EXPECT_EQ(font.glyphs[3]->mask[y * font.glyphs[3]->pitch + x], ink(3, x, y));
  freeBitmap(image);
}

TEST(FontTest, MulticolourGlyphsKeepTheirColours) {
  Bitmap* image = sheet(2, 2);
  for (int i = 0; i < image->pitch * image->rows; ++i)
    image->pixels[i] = image->pixels[i] == 255 ? static_cast<uint8_t>(100 + i % 7) : 9;
  // This pixel had ink and would otherwise have been 100. Giving it the background value 9 makes 9
  // the transparent colour for the sheet.
  image->pixels[0] = 9;  // the top-left pixel names the transparent colour
  Font font;
  ASSERT_EQ(buildFont(font, image, 4, W, H, FONT_GRID | FONT_MULTICOLOUR), 0);
  setColour(font, 50);  // no effect on a multicoloured font
  EXPECT_EQ(font.currentColour, 0);
  Target t(W, H, 1);
  drawGlyph(font, 0, t.b, 0, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Glyph 0 is the top-left cell, so its pixels are read from the image without an offset.
      // Where they hold 9, the target's 1 shows through.
      const uint8_t source = image->pixels[y * image->pitch + x];
      EXPECT_EQ(t.at(x, y), source == 9 ? 1 : source) << x << "," << y;
    }
  freeBitmap(image);
}

TEST(FontTest, EmptyAndDestroyedFontsDrawNothing) {
  Font font;
  Target t(8, 8, 3);
  // Setting a colour before any build must not reach into the colour cells, whose pointers are
  // still null.
  setColour(font, 7);  // no cells yet: nothing to fill
  EXPECT_EQ(drawGlyph(font, 1, t.b, 0, 0), 0);
  EXPECT_EQ(drawTextShadow(font, "\x01\x02", t.b, 0, 0), 0);
  buildGrid(font);
  destroyFont(font);
  for (Bitmap* g : font.glyphs) EXPECT_EQ(g, nullptr);
  for (Bitmap* c : font.colourCells) EXPECT_EQ(c, nullptr);
  EXPECT_EQ(drawText(font, "\x01", t.b, 0, 0), 0);
  // The target was handed to draws before the build and after the destroy, so an unchanged fill
  // shows that neither wrote a pixel.
  for (uint8_t v : t.all()) EXPECT_EQ(v, 3);
  buildGrid(font);  // and it can be built again
  EXPECT_EQ(drawText(font, "\x01", t.b, 0, 0), W);
}

TEST(FontTest, CreateFontLoadsFromAFile) {
  test::TempDir dir;
  const std::string path = dir.file("font.pxl");
  Bitmap* image = sheet(2, 2);
  std::vector<uint8_t> pixels;
  // Rows are copied by width rather than pitch, so that no row padding gets into the data to be
  // encoded.
  for (int y = 0; y < image->height; ++y)
    pixels.insert(pixels.end(), image->pixels + y * image->pitch, image->pixels + y * image->pitch + image->width);
  freeBitmap(image);
  std::vector<uint8_t> file;
  ASSERT_EQ(encodeImage(pixels.data(), 2 * W, 2 * H, {}, file), 0);
  test::writeBytes(path, file);

  Font font;
  FileHandle f = fileOpen(path.c_str(), FILE_READ);
  // Asking for 256 glyphs works although the image has four cells. The file handle stays with the
  // test, which closes it after success and failure alike.
  ASSERT_EQ(createFont(font, f, 256, W, H, FONT_GRID), 0);
  fileClose(f);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) EXPECT_EQ(font.glyphs[3]->mask[y * font.glyphs[3]->pitch + x], ink(3, x, y));

  // A file that is not an image: the loader's status, the font untouched.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "PXLR....";
  Font other;
  // The temporary stream was closed at the end of its statement, so the new bytes are in the file
  // before it is opened again.
  f = fileOpen(path.c_str(), FILE_READ);
  EXPECT_EQ(createFont(other, f, 256, W, H, FONT_GRID), STATUS_BAD_FORMAT);
  fileClose(f);
  EXPECT_EQ(other.glyphs[0], nullptr);
}

}  // namespace
}  // namespace zev
