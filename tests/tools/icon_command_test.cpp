// zevdata icon: the program icon at the desktop's sizes, through real PNG files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "png/png_io.h"
#include "tools/data/commands.h"
#include "tools/data/icon_scale.h"
#include "tools/command_runner.h"

namespace zev::data {
namespace {

// Pixels lie row by row, four bytes each. The pointer goes into the image's own vector, so it
// holds only while that is neither resized nor destroyed, and the position is not checked against
// the image size.
const uint8_t* pixel(const png::RgbaImage& image, int32_t x, int32_t y) {
  return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

std::vector<uint8_t> rgba(const png::RgbaImage& image, int32_t x, int32_t y) {
  return {pixel(image, x, y), pixel(image, x, y) + 4};
}

// A failed read is reported, but the image is still returned, possibly without pixels.
png::RgbaImage shippedIcon() {
  png::RgbaImage icon;
  EXPECT_EQ(png::readRgba(std::string(ZEV_SOURCE_DIR) + "/content/images/icon.png", icon), "");
  return icon;
}

// The window's icon is the program resource decoded in memory: it must be the very picture the
// file gives, and bytes that are no PNG, or only the start of one, give no icon.
TEST(IconCommand, TheIconDecodedInMemoryIsTheFilesPicture) {
  const png::RgbaImage icon = shippedIcon();
  const std::vector<uint8_t> bytes = test::readBytes(std::string(ZEV_SOURCE_DIR) + "/content/images/icon.png");
  ASSERT_FALSE(bytes.empty());
  png::RgbaImage decoded;
  ASSERT_EQ(png::decodeRgba(bytes, decoded), "");
  EXPECT_EQ(decoded.width, icon.width);
  EXPECT_EQ(decoded.height, icon.height);
  EXPECT_EQ(decoded.pixels, icon.pixels);
  const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{}, std::vector<uint8_t>{'G', 'I', 'F'}, cut})
    EXPECT_NE(png::decodeRgba(bad, decoded), "") << bad.size();
}

TEST(IconCommand, WholeMultiplesRepeatEveryPixelOfTheShippedIcon) {
  test::TempDir dir;
  const png::RgbaImage icon = shippedIcon();
  ASSERT_EQ(icon.width, 64);
  for (int32_t size : {64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string out = dir.file(std::to_string(size) + ".png");
    const test::CommandResult r = test::runCommand(iconCommand, {std::string(ZEV_SOURCE_DIR) + "/content/images/icon.png",
                                                                 std::to_string(size), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    png::RgbaImage scaled;
    ASSERT_EQ(png::readRgba(out, scaled), "");
    ASSERT_EQ(scaled.width, size);
    ASSERT_EQ(scaled.height, size);
    // At size 256 the factor is 4, so columns 4 to 7 of the output must all equal column 1 of the
    // icon.
    const int32_t factor = size / 64;
    // Differences are counted and checked once, since a wrong scale could otherwise print up to
    // 65536 failures.
    int32_t differing = 0;
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) differing += rgba(scaled, x, y) != rgba(icon, x / factor, y / factor);
    EXPECT_EQ(differing, 0);
  }
}

// A 4 x 4 icon: an opaque red pixel among transparent ones at the top left, opaque grey levels
// at the top right, half-transparent blue below.
png::RgbaImage smallIcon() {
  png::RgbaImage icon{4, 4, std::vector<uint8_t>(64, 0)};
  auto set = [&](int32_t x, int32_t y, std::vector<uint8_t> v) {
    std::copy(v.begin(), v.end(), icon.pixels.begin() + (y * 4 + x) * 4);
  };
  set(0, 0, {255, 0, 0, 255});
  set(2, 0, {0, 0, 0, 255});
  set(3, 0, {100, 100, 100, 255});
  set(2, 1, {200, 200, 200, 255});
  set(3, 1, {101, 101, 101, 255});
  for (int32_t y = 2; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) set(x, y, {0, 0, 250, 128});
  return icon;
}

// Each output pixel covers a 2 x 2 block. At the top left the alpha is 255 / 4 = 63.75, rounded to
// 64, while the colour counts only the opaque pixel and stays pure red.
TEST(IconCommand, SmallerSizesAverageTheAreaWeightedByAlpha) {
  png::RgbaImage half;
  ASSERT_EQ(scaleIcon(smallIcon(), 2, half), "");
  struct Case {
    int32_t x, y;
    std::vector<uint8_t> expected;
  } cases[] = {
      {0, 0, {255, 0, 0, 64}},      // transparent pixels lend no black to the red
      {1, 0, {100, 100, 100, 255}},  // (0 + 100 + 200 + 101) / 4, rounded
      {0, 1, {0, 0, 250, 128}},
      {1, 1, {0, 0, 250, 128}},
  };
  for (const Case& c : cases) EXPECT_EQ(rgba(half, c.x, c.y), c.expected) << c.x << "," << c.y;

  // Three quarters (64 to 48 in the theme): a plain icon stays plain, edges stay inside.
  png::RgbaImage plain{8, 8, {}}, scaled;
  // Going from 8 to 6 makes each output pixel cover 4/3 of a source pixel each way, so edge pixels
  // count in part. If those shares did not add up to a whole, the plain colour would shift.
  for (int i = 0; i < 64; ++i) plain.pixels.insert(plain.pixels.end(), {10, 20, 30, 255});
  ASSERT_EQ(scaleIcon(plain, 6, scaled), "");
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(rgba(scaled, x, y), (std::vector<uint8_t>{10, 20, 30, 255}));
  ASSERT_EQ(scaleIcon(shippedIcon(), 48, scaled), "");
  EXPECT_EQ(rgba(scaled, 0, 0)[3], 0);  // the rounded corner stays transparent
  EXPECT_EQ(rgba(scaled, 24, 24)[3], 255);
}

TEST(IconCommand, RefusesWhatWouldNotBeSharp) {
  test::TempDir dir;
  const std::string icon = std::string(ZEV_SOURCE_DIR) + "/content/images/icon.png";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{icon, "96", dir.file("o.png")}, 1, "must be a whole multiple"},
      {{icon, "0", dir.file("o.png")}, 2, "is not 1 to 4096"},
      {{icon, "16x16", dir.file("o.png")}, 2, "is not 1 to 4096"},
      {{dir.file("none.png"), "16", dir.file("o.png")}, 1, "cannot open"},
      {{icon, "16"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    const test::CommandResult r = test::runCommand(iconCommand, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases that name an output share this one, so a file left by any refusal would be
    // noticed.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.png")));
  }
  // The shape is checked through scaleIcon itself, which returns its message as a string; an empty
  // string means success.
  png::RgbaImage wide{2, 1, std::vector<uint8_t>(8, 255)}, out;
  EXPECT_EQ(scaleIcon(wide, 1, out), "the icon is not square");
}

}  // namespace
}  // namespace zev::data
