/*
 * Runs the font sheet command in-process, reads its PNG back to count inked pixels for fonts 0 to
 * 7, and checks the exit codes for bad input.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "png/png_io.h"
#include "tools/data/commands.h"

namespace zev {
namespace {

TEST(FontSheet, EveryGameFontDrawsFromTheShippedArchive) {
  test::TempDir dir;
  std::string archive = std::string(ZEV_BINARY_DIR) + "/zev.dat";
  for (int n = 0; n < 8; ++n) {
    std::string out = dir.file("sheet.png");
    ASSERT_EQ(data::fontCommand({"sheet", archive, std::to_string(n), out, "--colours", "255,70"}), 0) << n;
    png::IndexedImage image;
    ASSERT_EQ(png::readIndexed(out, image), "");
    int inked = 0;
    for (uint8_t v : image.pixels) inked += v == 70;
    EXPECT_GT(inked, 500) << "font " << n << " draws in colour 70";
  }
}

// Font 9 and colour 300 are out of range and give 2, while a well-formed request for an archive
// that does not exist gives 1.
TEST(FontSheet, BadArgumentsAreRefused) {
  EXPECT_EQ(data::fontCommand({"sheet", "zev.dat", "9", "out.png"}), 2);
  EXPECT_EQ(data::fontCommand({"sheet", "zev.dat", "1", "out.png", "--colours", "300"}), 2);
  EXPECT_EQ(data::fontCommand({"sheet", "/nonexistent/zev.dat", "1", "out.png"}), 1);
}

}  // namespace
}  // namespace zev
