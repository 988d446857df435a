// The attract demo as a player sees it: the title left alone turns into the demo, the demo plays
// its 2501 frames and gives the title back, a fire press ends it, and nothing it does is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/backup_data.h"
#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

struct Stretch {
  std::string screen;
  long first = 0;
  long frames = 0;
};

// The screens of a trace in order, with the frames each stretch lasted.
std::vector<Stretch> stretches(const std::string& path) {
  std::vector<Stretch> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("\"screen\":\"") + 10;
    const std::string screen = line.substr(at, line.find('"', at) - at);
    const long frame = std::stol(line.substr(9, line.find(',') - 9));
    if (out.empty() || out.back().screen != screen) out.push_back({screen, frame, 0});
    ++out.back().frames;
  }
  return out;
}

class Demo : public ::testing::Test {
 public:
  test::TempDir dir;
  std::vector<uint8_t> backupBefore;
  void SetUp() override {
    std::filesystem::create_directories(dir.file("appdata/vaskel"));
    BackupData data;
    clearBackupData(data);
    data.characterStats[2].starts = 9;
    ASSERT_EQ(saveBackupData(dir.file("appdata/vaskel/zev.ee"), data), 0);
    backupBefore = test::readBytes(dir.file("appdata/vaskel/zev.ee"));
  }
  test::RunResult run(std::vector<std::string> args) {
    return test::runProgram(ZEVHEADLESS, args, {"APPDATA=" + dir.file("appdata")}, ZEV_BINARY_DIR);
  }
};

TEST_F(Demo, TheTitleLeftAloneShowsTheDemoAndGetsTheTitleBack) {
  test::RunResult r = run({"--frames", "6000", "--trace", dir.file("t")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<Stretch> s = stretches(dir.file("t"));
  std::size_t demo = 0;
  while (demo < s.size() && s[demo].screen != "demo") ++demo;
  ASSERT_LT(demo + 2, s.size());
  EXPECT_EQ(s[demo - 2].screen, "title");
  EXPECT_EQ(s[demo - 1].screen, "prepare");
  // The title's three phases: two rankings of 709 frames, each with a gap of 8, and the title's 500.
  EXPECT_EQ(s[demo - 2].frames, 709 + 8 + 709 + 8 + 500);
  EXPECT_EQ(s[demo].frames, 3 + 2501);  // the starfield before the pass, then the pass
  EXPECT_EQ(s[demo + 1].screen, "credit");
  EXPECT_EQ(s[demo + 2].screen, "title");
  for (const Stretch& x : s) EXPECT_NE(x.screen, "select");
  EXPECT_EQ(test::readBytes(dir.file("appdata/vaskel/zev.ee")), backupBefore);
}

TEST_F(Demo, AFirePressEndsItWithoutStartingAGame) {
  const std::string keys = "3500 press Z\n";
  test::writeBytes(dir.file("keys"), std::vector<uint8_t>(keys.begin(), keys.end()));
  test::RunResult r = run({"--frames", "4500", "--keys", dir.file("keys"), "--trace", dir.file("t")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<Stretch> s = stretches(dir.file("t"));
  std::size_t demo = 0;
  while (demo < s.size() && s[demo].screen != "demo") ++demo;
  ASSERT_LT(demo + 2, s.size());
  EXPECT_LE(s[demo].first + s[demo].frames, 3503);  // it ended with the press
  EXPECT_EQ(s[demo + 1].screen, "credit");
  EXPECT_EQ(s[demo + 2].screen, "title");
  for (const Stretch& x : s) EXPECT_NE(x.screen, "select");
  EXPECT_EQ(test::readBytes(dir.file("appdata/vaskel/zev.ee")), backupBefore);
}

TEST_F(Demo, TheRecordingPlaysTheSameEveryTimeAndAtAnySoundChunk) {
  std::vector<std::string> hashes;
  for (const char* chunk : {"1024", "1024", "512"}) {
    test::RunResult r = run({"--frames", "5400", "--trace-hash", "--audio-chunk", chunk});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::size_t at = r.output.find("trace ");
    ASSERT_NE(at, std::string::npos) << r.output;
    hashes.push_back(r.output.substr(at, 22));
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(hashes[0], hashes[2]);
}

}  // namespace
}  // namespace zev
