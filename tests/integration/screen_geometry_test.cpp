// The picture's place on the screen for the display settings a player can choose, seen from
// outside through zevheadless.
#include <gtest/gtest.h>

#include "files/settings.h"
#include "integration/run_program.h"
#include "support/temp_dir.h"
#include "png/png_io.h"

namespace zev {
namespace {

// The start values are inverted, so the first pixel found replaces all four. Right and bottom lie
// one past the last pixel, which makes right - left the width.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Colour 1 is the border around the picture, and every other colour counts as picture, black (0)
// included. A screen of nothing but border leaves the box at its start values.
Box pictureBox(const png::IndexedImage& screen) {
  Box b;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x)
      if (screen.pixels[static_cast<std::size_t>(y) * screen.width + x] != 1) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

// Saves the settings where the program looks for them, runs it and returns its screen. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
png::IndexedImage runWithSettings(const Settings& settings, test::TempDir& dir) {
  std::filesystem::create_directories(dir.file("appdata/vaskel"));
  saveSettings(dir.file("appdata/vaskel/zev.ini"), settings);
  std::string shot = dir.file("screen.png");
  // By frame 20 the boot screen shows its first line at the bitmap's top-left corner.
  test::RunResult r = test::runProgram(ZEVHEADLESS, {"--frames", "20", "--screen-png", shot},
                                       {"APPDATA=" + dir.file("appdata")}, ZEV_BINARY_DIR);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  png::IndexedImage image;
  EXPECT_EQ(png::readIndexed(shot, image), "");
  return image;
}

TEST(ScreenGeometry, ThePictureLandsWhereTheModeAndOrientationSay) {
  // The 224 x 288 picture is doubled when the mode has room and then centred. In 800 x 600 it
  // becomes 448 x 576, at (800 - 448) / 2 = 176 and (600 - 576) / 2 = 12. In 640 x 480 a height of
  // 576 does not fit, so it stays single at 208, 96; turned on its side it is 576 x 448 and fits
  // at 32, 16. In a window the rotated setting has no effect on the box.
  struct Case {
    uint16_t width, height;
    uint8_t rotated, flags;
    int screenWidth, screenHeight;
    Box box;
    bool markBottomLeft;  // the bitmap's top-left corner, turned with the picture
  } cases[] = {
      {800, 600, 0, 0, 800, 600, {176, 12, 176 + 448, 12 + 576}, false},
      {640, 480, 0, 0, 640, 480, {208, 96, 208 + 224, 96 + 288}, false},
      {640, 480, 1, 0, 640, 480, {32, 16, 32 + 576, 16 + 448}, true},
      {320, 240, 1, 0, 320, 240, {16, 8, 16 + 288, 8 + 224}, true},
      {0, 0, 0, 0, 400, 300, {88, 6, 88 + 224, 6 + 288}, false},
      {200, 600, 0, 0, 400, 300, {88, 6, 88 + 224, 6 + 288}, false},  // too narrow: not tried
      {640, 480, 1, DISPLAY_WINDOWED, 640, 480, {208, 96, 208 + 224, 96 + 288}, false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    Settings s = defaultSettings();
    s.displayWidth = c.width;
    s.displayHeight = c.height;
    s.rotated = c.rotated;
    s.displayFlags = c.flags;
    png::IndexedImage screen = runWithSettings(s, dir);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.rotated ? " rotated" : ""));
    // The size is settled first, since a box measured on a screen of another size would say
    // nothing about the placement.
    ASSERT_EQ(screen.width, c.screenWidth);
    ASSERT_EQ(screen.height, c.screenHeight);
    Box b = pictureBox(screen);
    EXPECT_EQ(b.left, c.box.left);
    EXPECT_EQ(b.top, c.box.top);
    EXPECT_EQ(b.right, c.box.right);
    EXPECT_EQ(b.bottom, c.box.bottom);
    // The first glyph of the boot screen's white first line marks the bitmap's top-left cell;
    // the line is shorter than the picture, so the cell at the other end of its row stays dark.
    int cell = 8 * (c.box.right - c.box.left) / (c.rotated ? 288 : 224);
    // One white pixel (255) in the cell is enough. A cell is 8 bitmap pixels at the picture's
    // scale: 8 * 448 / 224 = 16 when doubled, 8 * 288 / 288 = 8 for the turned picture in 320 x
    // 240.
    auto whiteIn = [&](int left, int top) {
      for (int y = top; y < top + cell; ++y)
        for (int x = left; x < left + cell; ++x)
          if (screen.pixels[static_cast<std::size_t>(y) * screen.width + x] == 255) return true;
      return false;
    };
    // The turned picture has its top-left corner at the bottom left, so the text runs upwards and
    // the dark end of its row is at the top left.
    int markTop = c.markBottomLeft ? c.box.bottom - cell : c.box.top;
    EXPECT_TRUE(whiteIn(c.box.left, markTop));
    if (c.markBottomLeft)
      EXPECT_FALSE(whiteIn(c.box.left, c.box.top));
    else
      EXPECT_FALSE(whiteIn(c.box.right - cell, c.box.top));
  }
}

TEST(ScreenGeometry, ScanLinesLeaveTheOddRowsOfTheDoubledPictureBlack) {
  for (uint8_t rotated : {0, 1}) {
    test::TempDir dir;
    Settings s = defaultSettings();
    // Both modes are large enough for the doubled picture in their orientation: 448 x 576 in 800 x
    // 600 and 576 x 448 in 640 x 480.
    s.displayWidth = rotated ? 640 : 800;
    s.displayHeight = rotated ? 480 : 600;
    s.rotated = rotated;
    s.displayFlags = DISPLAY_SCAN_LINES;
    png::IndexedImage screen = runWithSettings(s, dir);
    Box b = pictureBox(screen);
    int nonZeroOdd = 0, nonZeroEven = 0;
    // Rows are counted from the top of the box, not of the screen, so the picture's first row is
    // even wherever it lies. Black rows still belong to the box because the border has colour 1.
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x)
        if (screen.pixels[static_cast<std::size_t>(y) * screen.width + x] != 0) ++((y - b.top) & 1 ? nonZeroOdd : nonZeroEven);
    EXPECT_EQ(nonZeroOdd, 0) << int(rotated);
    // Without this an entirely black picture would pass.
    EXPECT_GT(nonZeroEven, 0) << int(rotated);
  }
}

TEST(ScreenGeometry, StretchFillsTheWholeScreen) {
  test::TempDir dir;
  Settings s = defaultSettings();
  // The mode does not have the picture's proportions, so a box that reaches all four edges shows
  // that width and height are scaled separately.
  s.displayWidth = 1024;
  s.displayHeight = 768;
  s.displayFlags = DISPLAY_STRETCH;
  png::IndexedImage screen = runWithSettings(s, dir);
  Box b = pictureBox(screen);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, 1024);
  EXPECT_EQ(b.bottom, 768);
}

TEST(ScreenGeometry, BadSettingsFilesNeverStopTheGame) {
  // An empty file and two lengths filled with 0xFF. Each run must still get through its three
  // frames and end with status 0.
  std::vector<std::vector<uint8_t>> files = {{}, std::vector<uint8_t>(287, 0xFF), std::vector<uint8_t>(5000, 0xFF)};
  for (const auto& bytes : files) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("appdata/vaskel"));
    test::writeBytes(dir.file("appdata/vaskel/zev.ini"), bytes);
    test::RunResult r = test::runProgram(ZEVHEADLESS, {"--frames", "3"}, {"APPDATA=" + dir.file("appdata")}, ZEV_BINARY_DIR);
    EXPECT_EQ(r.exitCode, 0) << bytes.size() << ": " << r.output;
  }
}

}  // namespace
}  // namespace zev
