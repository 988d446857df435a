// What a player expects of a game today, off the game's own logic: a pause that changes nothing
// of the play, a picture of the screen on F12, and a window that opens where it was left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/settings.h"
#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

std::string text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& path, const std::string& s) { std::ofstream(path, std::ios::binary) << s; }

// The trace's lines without the paused ones, each without its frame number.
std::vector<std::string> playedFrames(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"screen\":\"pause\"") != std::string::npos) continue;
    out.push_back(line.substr(line.find(',')));
  }
  return out;
}

class Comforts : public ::testing::Test {
 public:
  test::TempDir dir;
  void SetUp() override { std::filesystem::create_directories(dir.file("appdata")); }
  test::RunResult run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.push_back("APPDATA=" + dir.file("appdata"));
    return test::runProgram(ZEVHEADLESS, args, env, ZEV_BINARY_DIR);
  }
};

TEST_F(Comforts, APauseInTheMiddleOfAReplayChangesNothingOfThePlay) {
  const std::string replay = std::string(ZEV_SOURCE_DIR) + "/tests/replays/hidden.zrp";
  ASSERT_EQ(run({"--replay", replay, "--frames", "5000", "--trace", dir.file("plain")}).exitCode, 0);
  std::filesystem::remove_all(dir.file("appdata"));
  std::filesystem::create_directories(dir.file("appdata"));
  writeText(dir.file("keys"), "2000 press P\n2600 press P\n");
  test::RunResult r = run({"--replay", replay, "--frames", "5600", "--keys", dir.file("keys"), "--trace", dir.file("paused")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> plain = playedFrames(dir.file("plain"));
  const std::vector<std::string> paused = playedFrames(dir.file("paused"));
  EXPECT_EQ(text(dir.file("paused")).find("\"screen\":\"pause\"") != std::string::npos, true);
  ASSERT_GE(paused.size(), 4990u);
  for (std::size_t i = 0; i < 4990; ++i) ASSERT_EQ(plain[i], paused[i]) << "frame " << i + 1;
}

TEST_F(Comforts, F12KeepsThePictureOnTheScreen) {
  writeText(dir.file("keys"), "1500 press F12\n");
  test::RunResult r = run({"--frames", "1600", "--keys", dir.file("keys"), "--snap", "1500:" + dir.file("snap.png")},
                          {"XDG_PICTURES_DIR=" + dir.file("pictures")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::filesystem::path> taken;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("pictures/zev"))) taken.push_back(e.path());
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].filename().string().rfind("zev-2003", 0), 0u) << taken[0];  // named by the (virtual) time
  EXPECT_EQ(text(taken[0].string()), text(dir.file("snap.png")));
  EXPECT_NE(r.output.find(taken[0].string()), std::string::npos) << r.output;
}

TEST_F(Comforts, TheWindowOpensAsItWasLeftUntilTheSettingsChange) {
  const std::string memory = dir.file("appdata/vaskel/zevgame-window");
  ASSERT_EQ(run({"--frames", "10"}).exitCode, 0);
  // The file exactly as the game writes it (its comment line included), with a windowed place put
  // in: the next run must open there and keep it, every line as it was.
  std::string kept = text(memory);
  ASSERT_EQ(kept.rfind("# ", 0), 0u) << kept;
  const std::size_t values = kept.find("fullscreen 1\n");
  ASSERT_NE(values, std::string::npos) << kept;
  kept = kept.substr(0, values) + "fullscreen 0\nx 40\ny 30\nwidth 896\nheight 1152\nsettings-windowed 0\n";
  writeText(memory, kept);
  ASSERT_EQ(run({"--frames", "10"}).exitCode, 0);
  EXPECT_EQ(text(memory), kept);
  // The settings dialog asks for a window now: the settings win, and the new state is kept.
  Settings s = defaultSettings();
  s.displayFlags = DISPLAY_WINDOWED;
  ASSERT_EQ(saveSettings(dir.file("appdata/vaskel/zev.ini"), s), 0);
  ASSERT_EQ(run({"--frames", "10"}).exitCode, 0);
  EXPECT_NE(text(memory).find("settings-windowed 1\n"), std::string::npos) << text(memory);
  EXPECT_EQ(text(memory).find("x 40\n"), std::string::npos) << text(memory);
  // A damaged file is no more than a forgotten place.
  writeText(memory, "fullscreen banana\n");
  EXPECT_EQ(run({"--frames", "10"}).exitCode, 0);
}

}  // namespace
}  // namespace zev
