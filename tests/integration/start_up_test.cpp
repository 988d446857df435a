// Start-up failures a player can meet: a missing or damaged data file.
#include <gtest/gtest.h>

#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

const char* MESSAGE = "データファイル「zev.dat」が見つからないか、破損しています。";

TEST(StartUp, AMissingOrDamagedDataFileStopsTheGameWithItsMessage) {
  std::vector<uint8_t> archive = test::readBytes(std::string(ZEV_BINARY_DIR) + "/zev.dat");
  ASSERT_GT(archive.size(), 100u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file at all
  } cases[] = {{"missing", {}}, {"last byte changed", archive}, {"first entry byte changed", archive}, {"shorter", archive}};
  cases[1].bytes.back() ^= 0x01;
  cases[2].bytes[cases[2].bytes.size() / 2] ^= 0x80;
  cases[3].bytes.pop_back();
  for (const auto& c : cases) {
    test::TempDir dir;
    if (!c.bytes.empty()) test::writeBytes(dir.file("zev.dat"), c.bytes);
    test::RunResult r = test::runProgram(ZEVHEADLESS, {"--frames", "3", "--screen-png", dir.file("s.png")},
                                         {"APPDATA=" + dir.path().string()}, dir.path().string());
    EXPECT_NE(r.output.find(MESSAGE), std::string::npos) << c.name << ": " << r.output;
    EXPECT_EQ(r.exitCode, 1) << c.name;
    // The message is the only thing shown: the display never opened, so there is no screen.
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.png"))) << c.name;
  }
}

TEST(StartUp, TheShippedDataFileStartsTheGame) {
  test::TempDir dir;
  test::RunResult r = test::runProgram(ZEVHEADLESS, {"--frames", "3"}, {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("データファイル"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zev
