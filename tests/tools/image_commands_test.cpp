// zevdata image encode, decode and info, through real PNG and image files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "png/png_io.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

namespace fs = std::filesystem;

// Gives the tests a folder holding in.png and keeps the same picture in memory as source, so that
// files written by the command can be compared with what went in.
class ImageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp.path().string();
    source.width = 21;
    source.height = 13;
    // Value 3 fills the top row and the two left columns; the rest gets multiples of 37 from 0 to
    // 222, as at x = 3, y = 1: (15 + 11) % 7 * 37 = 185. No inner pixel is 3, so the margins are
    // exactly top 1 and left 2, which the mask and info tests rely on.
    for (int y = 0; y < source.height; ++y)
      for (int x = 0; x < source.width; ++x)
        source.pixels.push_back(static_cast<uint8_t>(x < 2 || y < 1 ? 3 : (x * 5 + y * 11) % 7 * 37));
    ASSERT_EQ(png::writeIndexed(dir + "/in.png", source, png::gamePalette()), "");
  }
  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. A
  // failed read is recorded and the test goes on with whatever image holds.
  png::IndexedImage readBack(const std::string& path) {
    png::IndexedImage image;
    EXPECT_EQ(png::readIndexed(path, image), "");
    return image;
  }

  test::TempDir temp;
  std::string dir;
  png::IndexedImage source;
};

TEST_F(ImageCommands, EncodeAndDecodeGiveBackTheValues) {
  struct Case {
    Args options;
    bool inverted;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{"--coding", "pix1-escape"}, false},
      {{"--coding", "pix1-doubled", "--margins", "none"}, false},
      {{"--coding", "pix5"}, false},
      {{"--coding", "pixa", "--margins", "auto"}, false},
      {{"--coding", "auto", "--invert"}, true},
      {{"--invert", "--coding", "pix5", "--margins", "none"}, true},
  };
  for (const Case& c : cases) {
    Args args = {"encode", dir + "/in.png", dir + "/out.pxl"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(imageCommand(args), 0);
    ASSERT_EQ(imageCommand({"decode", dir + "/out.pxl", dir + "/out.png"}), 0);
    const png::IndexedImage back = readBack(dir + "/out.png");
    ASSERT_EQ(back.width, source.width);
    ASSERT_EQ(back.height, source.height);
    // The decode call has no option that undoes --invert, so the margin value 3 must come back as
    // 255 - 3 = 252.
    std::vector<uint8_t> expected = source.pixels;
    if (c.inverted)
      for (uint8_t& v : expected) v = static_cast<uint8_t>(255 - v);
    EXPECT_EQ(back.pixels, expected) << c.options.size();
  }
}

TEST_F(ImageCommands, MaskShowsTheTopLeftColourAsTransparent) {
  ASSERT_EQ(imageCommand({"encode", dir + "/in.png", dir + "/out.pxl"}), 0);
  ASSERT_EQ(imageCommand({"decode", dir + "/out.pxl", dir + "/out.png", "--mask", dir + "/mask.png"}), 0);
  const png::IndexedImage mask = readBack(dir + "/mask.png");
  ASSERT_EQ(mask.pixels.size(), source.pixels.size());
  // The mask is 0 where a pixel equals the corner value 3 and 255 elsewhere. That makes 21 + 12 *
  // 2 = 45 transparent pixels out of 273.
  for (std::size_t i = 0; i < mask.pixels.size(); ++i)
    EXPECT_EQ(mask.pixels[i], source.pixels[i] == source.pixels[0] ? 0 : 255) << i;
}

TEST_F(ImageCommands, BadUsageAndBadFiles) {
  const std::string in = dir + "/in.png", out = dir + "/out.pxl";
  EXPECT_EQ(imageCommand({"encode", in, out, "--coding", "pix9"}), 2);
  EXPECT_EQ(imageCommand({"encode", in, out, "--margins", "some"}), 2);
  EXPECT_EQ(imageCommand({"encode", in, out, "--shrink"}), 2);
  EXPECT_EQ(imageCommand({"encode", in}), 2);
  EXPECT_EQ(imageCommand({"resize", in}), 2);
  EXPECT_EQ(imageCommand({}), 2);
  // Checked before any encode gets past its arguments: a usage error must not create the output
  // file.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(imageCommand({"encode", dir + "/missing.png", out}), 1);
  EXPECT_FALSE(fs::exists(out));

  std::ofstream(dir + "/bad.pxl", std::ios::binary) << "PXLR\0\0\0\0";
  EXPECT_EQ(imageCommand({"decode", dir + "/bad.pxl", dir + "/bad.png"}), 1);
  EXPECT_FALSE(fs::exists(dir + "/bad.png"));
  EXPECT_EQ(imageCommand({"info", dir + "/bad.pxl"}), 1);
}

TEST_F(ImageCommands, InfoDescribesTheChunks) {
  // Encoding comes before the capture starts, so text holds nothing but the output of info.
  ASSERT_EQ(imageCommand({"encode", dir + "/in.png", dir + "/out.pxl", "--coding", "pixa"}), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(imageCommand({"info", dir + "/out.pxl"}), 0);
  const std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("IINF"), std::string::npos) << text;
  EXPECT_NE(text.find("21 x 13"), std::string::npos) << text;
  EXPECT_NE(text.find("MGIN"), std::string::npos) << text;
  EXPECT_NE(text.find("fill 3, top 1 left 2 bottom 0 right 0"), std::string::npos) << text;
  EXPECT_NE(text.find("PIXA"), std::string::npos) << text;
  EXPECT_NE(text.find("decodes cleanly"), std::string::npos) << text;
}

}  // namespace
}  // namespace zev::data
