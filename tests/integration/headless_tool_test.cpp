// zevheadless itself: snapshots by frame, its input scripts and the pilot's options.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "integration/run_program.h"
#include "support/temp_dir.h"
#include "png/png_io.h"

namespace zev {
namespace {

// Both snapshot frames, 2 and 5, lie inside the ten frames of the run, so the files must exist
// once it has ended. APPDATA is the test's own folder, which keeps the run off the user's settings
// and records.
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
    EXPECT_EQ(image.width, 400) << name;
  }
  png::IndexedImage bitmap;
  // readIndexed returns an empty string on success and a message otherwise; the sizes below mean
  // nothing unless it succeeded, hence the ASSERT.
  ASSERT_EQ(png::readIndexed(dir.file("bitmap.png"), bitmap), "");
  EXPECT_EQ(bitmap.width, 224);
  EXPECT_EQ(bitmap.height, 288);
}

TEST(HeadlessTool, ScriptedEscapeEndsTheGame) {
  test::TempDir dir;
  // The bytes spell "5 press ESC" and a newline: the frame, the action, the key.
  test::writeBytes(dir.file("keys.txt"), std::vector<uint8_t>{'5', ' ', 'p', 'r', 'e', 's', 's', ' ', 'E', 'S', 'C', '\n'});
  // No --frames is given, so the run has to end through the script's key.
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

TEST(HeadlessTool, ThePilotLogHasALinePerFrameOfPlay) {
  test::TempDir dir;
  test::RunResult r = test::runProgram(
      ZEVHEADLESS, {"--pilot", "1", "--pilot-reaction", "8", "--pilot-hold", "8", "--pilot-log", dir.file("log.tsv"),
                    "--frames", "1800"},
      {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::ifstream log(dir.file("log.tsv"));
  std::string heading, line;
  ASSERT_TRUE(std::getline(log, heading));
  EXPECT_EQ(heading.rfind("frame\tlevel\tlives\t", 0), 0u) << heading;
  // Tabs separate the columns, so two tabs make three columns, and an empty last column still
  // counts.
  const auto columns = [](const std::string& text) { return std::count(text.begin(), text.end(), '\t') + 1; };
  long lines = 0, previous = -1;
  while (std::getline(log, line)) {
    ASSERT_EQ(columns(line), columns(heading)) << line;
    const long frame = std::stol(line);
    // The first line is compared with itself, as play may begin at any frame; after 700 only 701
    // passes.
    EXPECT_EQ(frame, previous < 0 ? frame : previous + 1) << line;  // every frame of the game, in order
    previous = frame;
    ++lines;
  }
  EXPECT_GT(lines, 300);  // the game began by frame 1500
}

TEST(HeadlessTool, APilotHandicapOutOfItsRangeIsRefused) {
  // "8x" begins with a value the pilot log test uses successfully, so it checks that trailing
  // characters are refused too.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--pilot-reaction", "61"}, {"--pilot-hold", "-1"}, {"--pilot-aim", "33"}, {"--pilot-reaction", "8x"}}) {
    // The pilot itself is switched on correctly, leaving the added option as the reason for the
    // refusal.
    std::vector<std::string> all{"--pilot", "1"};
    all.insert(all.end(), args.begin(), args.end());
    test::RunResult r = test::runProgram(ZEVHEADLESS, all, {}, ZEV_BINARY_DIR);
    EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1];
    EXPECT_NE(r.output.find("usage"), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace zev
