// The committed glyph sheets and layer images, checked against what the game draws from them:
// exact sizes, two-valued masks, the glyphs every screen needs, and the glyphs that must stay
// empty or must differ because the game tells them apart by shape alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "png/png_io.h"

namespace zev {
namespace {

std::string contentPath(const std::string& name) {
  return std::string(ZEV_SOURCE_DIR) + "/content/" + name;
}

std::vector<int> range(int first, int last) {
  std::vector<int> codes;
  for (int c = first; c <= last; ++c) codes.push_back(c);
  return codes;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct SheetCase {
  const char* file;
  int cell;
  std::vector<int> drawn;     // codes some screen shows: must have ink
  std::vector<int> blank;     // codes that must draw nothing
  std::vector<int> distinct;  // codes that only their shape tells apart
};

std::vector<SheetCase> sheetCases() {
  const std::vector<int> characters = range(202, 216);
  const std::vector<int> digits = range(48, 57);
  return {
      {"fonts/chartable.png", 8, join({range(0x21, 0x7E), range(16, 20)}), {0, 0x20},
       join({range(0x30, 0x39), range(0x41, 0x5A)})},
      {"fonts/10pt.png", 10,
       join({digits, {61, 62, 76, 77, 78, 83, 84, 85, 87, 90, 97, 108, 109}}), {32},
       {77, 78, 83, 90, 97, 109}},
      {"fonts/12pt.png", 12,
       join({digits, range(86, 93), {76, 83, 108, 110, 128, 129, 160, 161, 162, 163, 164, 166, 168,
                                      170, 179, 180, 182, 193}}),
       {32}, digits},
      {"fonts/14pt.png", 14,
       join({range(49, 58), characters, range(191, 193), range(195, 201),
             {76, 77, 79, 80, 81, 115, 157, 177}}),
       {0, 32}, join({characters, range(49, 58), {77, 79, 80, 81, 191, 192, 193}})},
      {"fonts/18pt.png", 18, join({characters, range(147, 155), {0, 76, 81, 82, 108, 144}}), {},
       join({characters, range(147, 155), {0, 82, 108, 144}})},
      {"fonts/24pt.png", 24, join({characters, {86, 87, 113, 114, 126, 127}}), {}, characters},
      {"fonts/32pt.png", 32,
       join({characters, digits, range(124, 127), range(132, 143),
             {41, 81, 84, 91, 92, 93, 99, 100, 103, 104, 105, 108, 110, 111, 112, 119, 131, 189,
              190}}),
       {0, 32}, join({range(132, 143), characters})},
      {"fonts/chartablev.png", 8, join({range(0x21, 0x7E), range(16, 20)}), {0, 0x20},
       join({range(0x30, 0x39), range(0x41, 0x5A)})},
  };
}

std::vector<uint8_t> cellOf(const png::IndexedImage& sheet, int cell, int code) {
  std::vector<uint8_t> out;
  const int x0 = (code % 16) * cell;
  const int y0 = (code / 16) * cell;
  for (int y = y0; y < y0 + cell; ++y)
    for (int x = x0; x < x0 + cell; ++x) out.push_back(sheet.pixels[y * sheet.width + x]);
  return out;
}

bool hasInk(const std::vector<uint8_t>& cell) {
  return std::any_of(cell.begin(), cell.end(), [](uint8_t v) { return v != 0; });
}

TEST(ArtSources, GlyphSheetsHoldEveryGlyphTheGameDraws) {
  for (const SheetCase& c : sheetCases()) {
    SCOPED_TRACE(c.file);
    png::IndexedImage sheet;
    ASSERT_EQ(png::readIndexed(contentPath(c.file), sheet), "");
    // Sixteen complete cells in each direction, as the game cuts them.
    ASSERT_EQ(sheet.width, 16 * c.cell);
    ASSERT_EQ(sheet.height, 16 * c.cell);
    // Values are mask bytes: anything but 0 and 255 would mix bits when drawn.
    std::set<int> values(sheet.pixels.begin(), sheet.pixels.end());
    for (int v : values) EXPECT_TRUE(v == 0 || v == 255) << "value " << v;
    for (int code : c.drawn) EXPECT_TRUE(hasInk(cellOf(sheet, c.cell, code))) << "glyph " << code;
    for (int code : c.blank) EXPECT_FALSE(hasInk(cellOf(sheet, c.cell, code))) << "glyph " << code;
    for (std::size_t i = 0; i < c.distinct.size(); ++i)
      for (std::size_t j = i + 1; j < c.distinct.size(); ++j)
        EXPECT_NE(cellOf(sheet, c.cell, c.distinct[i]), cellOf(sheet, c.cell, c.distinct[j]))
            << "glyphs " << c.distinct[i] << " and " << c.distinct[j];
  }
}

TEST(ArtSources, BaseFontTestTileQuartersJoinIntoOneGrid) {
  // The notice screen and the monitor test tile glyphs 16-19 over the whole screen: the grid
  // lines must run on from one quarter into the next.
  png::IndexedImage sheet;
  ASSERT_EQ(png::readIndexed(contentPath("fonts/chartable.png"), sheet), "");
  auto at = [&](int code, int x, int y) { return cellOf(sheet, 8, code)[y * 8 + x] != 0; };
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(at(17, 0, i), at(19, 0, i)) << "vertical line, row " << i;
    EXPECT_EQ(at(18, i, 0), at(19, i, 0)) << "horizontal line, column " << i;
  }
  const auto block = cellOf(sheet, 8, 20);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t v) { return v == 255; }))
      << "glyph 20 is the colour swatch: a solid block";
}

TEST(ArtSources, LayerImagesAreIndexedWithATransparentCorner) {
  for (int n = 0; n < 5; ++n) {
    const std::string name = "images/l0" + std::to_string(n) + ".png";
    SCOPED_TRACE(name);
    png::IndexedImage image;
    ASSERT_EQ(png::readIndexed(contentPath(name), image), "");
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    const uint8_t key = image.pixels[0];
    EXPECT_TRUE(std::any_of(image.pixels.begin(), image.pixels.end(),
                            [key](uint8_t v) { return v != key; }))
        << "everything would be transparent";
  }
}

TEST(ArtSources, TitleLogoFitsBetweenTheCaptionsAndMarksTheHiddenModeColour) {
  png::IndexedImage logo;
  ASSERT_EQ(png::readIndexed(contentPath("images/l00.png"), logo), "");
  // Drawn at (128, 40): wider or taller and it runs into the HUD or the caption below.
  EXPECT_LE(logo.width, 70);
  EXPECT_LE(logo.height, 140);
  const uint8_t key = logo.pixels[0];
  EXPECT_NE(key, 255) << "the colour the hidden mode turns red must not be the transparent one";
  EXPECT_NE(std::count(logo.pixels.begin(), logo.pixels.end(), uint8_t{255}), 0);
}

}  // namespace
}  // namespace zev
