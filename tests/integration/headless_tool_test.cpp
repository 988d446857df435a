// zevheadless itself: snapshots by frame and its input scripts.
#include <gtest/gtest.h>

#include "integration/run_program.h"
#include "support/temp_dir.h"
#include "png/png_io.h"

namespace zev {
namespace {

// A snapshot is asked for as frame:path. Ten frames go past both 2 and 5, so both files must exist
// at the end.
TEST(HeadlessTool, SnapshotsAreWrittenAfterTheirFrames) {
  test::TempDir dir;
  test::RunResult r = test::runProgram(
      ZEVHEADLESS, {"--frames", "10", "--snap", "2:" + dir.file("a.png"), "--snap", "5:" + dir.file("b.png"),
                    "--bitmap-png", dir.file("bitmap.png")},
      {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* name : {"a.png", "b.png"}) {
    png::IndexedImage image;
    EXPECT_EQ(png::readIndexed(dir.file(name), image), "") << name;
    // The snapshots show the whole screen, 400 pixels wide, while the bitmap written below is the
    // game's own 224 x 288 picture without the border.
    EXPECT_EQ(image.width, 400) << name;
  }
  png::IndexedImage bitmap;
  ASSERT_EQ(png::readIndexed(dir.file("bitmap.png"), bitmap), "");
  EXPECT_EQ(bitmap.width, 224);
  EXPECT_EQ(bitmap.height, 288);
}

TEST(HeadlessTool, ScriptedEscapeEndsTheGame) {
  test::TempDir dir;
  // The bytes spell the script line "5 press ESC". No --frames is given, so the key press is what
  // has to end the run.
  test::writeBytes(dir.file("keys.txt"), std::vector<uint8_t>{'5', ' ', 'p', 'r', 'e', 's', 's', ' ', 'E', 'S', 'C', '\n'});
  test::RunResult r = test::runProgram(ZEVHEADLESS, {"--keys", dir.file("keys.txt"), "--snap", "20:" + dir.file("late.png")},
                                       {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(std::filesystem::exists(dir.file("late.png")));  // the game ended long before frame 20
}

TEST(HeadlessTool, ABadScriptIsReportedWithItsLine) {
  test::TempDir dir;
  test::writeBytes(dir.file("keys.txt"), std::vector<uint8_t>{'#', '\n', '3', ' ', 'j', 'u', 'm', 'p', '\n'});
  test::RunResult r = test::runProgram(ZEVHEADLESS, {"--keys", dir.file("keys.txt")}, {}, ZEV_BINARY_DIR);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("line 2"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zev
