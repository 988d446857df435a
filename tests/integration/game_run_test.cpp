// Whole credits played headless from key scripts: the screens in their order, what the game
// leaves in the backup data, and runs that repeat themselves exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/settings.h"
#include "game/backup_data.h"
#include "integration/run_program.h"
#include "integration/trace_field.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace zev {
namespace {

// One game: start it, choose the first character, then hold fire and sweep left and right. With
// fire held after the game over, the title waits for its release, so exactly one game is played.
std::string oneGameScript() {
  // With a step of 70 and holds of 50 frames, the sweep runs LEFT 1100-1150, RIGHT 1170-1220, LEFT
  // 1240-1290 and so on, with a short gap between two holds. Fire and sweep reach frame 40000, far
  // beyond the 12000 frames of the longest run here, so fire is still held when a run ends.
  std::ostringstream s;
  s << "900 press Z\n950 press Z\n1000 press Z\n1100-40000 hold Z\n";
  for (int f = 1100, d = 0; f < 40000; f += 70, ++d) s << f << "-" << f + 50 << " hold " << (d % 2 ? "RIGHT" : "LEFT") << "\n";
  return s.str();
}

struct TraceFrame {
  long frame = 0;
  std::string screen;
  long long score = -1;
  int lives = 0;
  int level = 0;
  int clearTimer = 0;
};

using test::traceField;

std::vector<TraceFrame> readTrace(const std::string& path) {
  std::vector<TraceFrame> frames;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    TraceFrame f;
    f.frame = std::stol(traceField(line, "frame"));
    f.screen = traceField(line, "screen");
    const std::string score = traceField(line, "score");
    if (!score.empty()) {
      f.score = std::stoll(score);
      f.lives = std::stoi(traceField(line, "lives"));
      f.level = std::stoi(traceField(line, "level"));
      f.clearTimer = std::stoi(traceField(line, "clearTimer"));
    }
    frames.push_back(f);
  }
  return frames;
}

// The screens in the order they came, each once per stretch.
std::vector<std::string> screens(const std::vector<TraceFrame>& trace) {
  // Only neighbours are compared, so a screen that comes back later is listed again, as start,
  // credit and title are in a full credit.
  std::vector<std::string> order;
  for (const TraceFrame& f : trace)
    if (order.empty() || order.back() != f.screen) order.push_back(f.screen);
  return order;
}

// Empty when the two traces agree up to the given frame (after it the quit is under way, and the
// window messages that scripted keys leave behind can delay it by a frame); otherwise their
// first differing lines.
std::string traceDifference(const std::string& a, const std::string& b, long upTo = 12000) {
  std::ifstream x(a), y(b);
  std::string lx, ly;
  for (long n = 1;; ++n) {
    // Both files advance together, so line n of one is always held against line n of the other. If
    // just one of them has ended, that counts as a difference.
    const bool gx = static_cast<bool>(std::getline(x, lx)), gy = static_cast<bool>(std::getline(y, ly));
    if ((!gx && !gy) || n > upTo) return "";
    if (gx != gy || lx != ly) return "line " + std::to_string(n) + ":\n  " + lx + "\n  " + ly;
  }
}

// Gives each test its own folder with the key script and a prepared backup file. SetUp can be
// called again inside a test to put that file back to its first state after a run has saved to it.
class GameRun : public ::testing::Test {
 public:
  test::TempDir dir;
  void SetUp() override {
    std::filesystem::create_directories(dir.file("appdata/vaskel"));
    std::ofstream(dir.file("one-game.keys")) << oneGameScript();
    // Rankings any game beats, so the game enters both.
    BackupData low;
    clearBackupData(low);
    for (int r = 0; r < RANKING_ROWS; ++r) {
      low.scoreRanking[r] = {0, 1, FIRST_CHARACTER, 0};
      low.levelRanking[r] = {0, 1, FIRST_CHARACTER, 0};
    }
    ASSERT_EQ(saveBackupData(backupFile(), low), 0);
  }
  std::string backupFile() const { return dir.file("appdata/vaskel/zev.ee"); }
  // APPDATA points into the test's folder, so the program finds the prepared backup file there and
  // saves to it.
  test::RunResult run(const std::vector<std::string>& args) {
    return test::runProgram(ZEVHEADLESS, args, {"APPDATA=" + dir.file("appdata")}, ZEV_BINARY_DIR);
  }
};

TEST_F(GameRun, ACreditFromTheTitleToTheRankings) {
  test::RunResult r = run({"--keys", dir.file("one-game.keys"), "--frames", "12000", "--trace", dir.file("a.trace"),
                           "--record", dir.file("a.zrp")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<TraceFrame> trace = readTrace(dir.file("a.trace"));
  const std::vector<std::string> order = screens(trace);
  // Only the beginning of the run is fixed. Whatever follows the second title within the 12000
  // frames is not compared.
  const std::vector<std::string> expected = {"start", "boot", "calibration", "notice", "start", "credit", "title",
                                             "prepare", "select", "pass", "game-over", "credit", "title"};
  // This has to stop the test when too few screens came, because the range built next would
  // otherwise run past the end of the list.
  ASSERT_GE(order.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + static_cast<long>(expected.size())), expected);

  // The last frame of pass or game-over leaves its score here, and the saved records are held
  // against it. Lives may stay or fall from frame to frame but not rise; 99 is a start that the
  // first frame can only go below.
  long long finalScore = -1;
  int lastLives = 99;
  for (const TraceFrame& f : trace) {
    if (f.screen == "pass" || f.screen == "game-over") {
      finalScore = f.score;
      EXPECT_LE(f.lives, lastLives) << "frame " << f.frame;
      lastLives = f.lives;
    }
  }
  ASSERT_GT(finalScore, 0);

  BackupData saved;
  ASSERT_EQ(loadBackupData(backupFile(), saved), 0);
  EXPECT_EQ(saved.scoreRanking[0].score, static_cast<uint32_t>(finalScore));
  EXPECT_EQ(saved.scoreRanking[0].level, 1);
  EXPECT_EQ(saved.levelRanking[0].score, static_cast<uint32_t>(finalScore));
  const CharacterStats& stats = saved.characterStats[0];
  // Exactly one game was played, so its play time is the total, the shortest and the longest at
  // once, and its score is the best. A second game would break these equalities.
  EXPECT_EQ(stats.starts, 1u);
  EXPECT_GT(stats.playTimeTotal, 10u);
  EXPECT_EQ(stats.playTimeShortest, stats.playTimeTotal);
  EXPECT_EQ(stats.playTimeLongest, stats.playTimeTotal);
  EXPECT_EQ(stats.hiScore, static_cast<uint32_t>(finalScore));
  EXPECT_EQ(stats.levelBest, 1);
  EXPECT_GE(stats.highestE, 1u);
  EXPECT_EQ(saved.characterStats[1].starts, 0u);

  // The same run again gives the same frames; so does its replay, without the key script.
  SetUp();
  // The first run has saved its records, so the backup file was reset before this one; otherwise
  // the two would not start from the same state.
  r = run({"--keys", dir.file("one-game.keys"), "--frames", "12000", "--trace", dir.file("b.trace")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(traceDifference(dir.file("a.trace"), dir.file("b.trace")), "");
  SetUp();
  // The recording from the first run is the only source of input here, and it too starts from a
  // reset backup file.
  r = run({"--replay", dir.file("a.zrp"), "--frames", "12000", "--trace", dir.file("c.trace")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(traceDifference(dir.file("a.trace"), dir.file("c.trace")), "");
}

// Without pacing (SYNC = 0) time moves by the presents alone: what waits on the sound, the select
// on its confirmation effect and the stage clear on the boss's tune, must still end.
TEST_F(GameRun, WithoutPacingTheSelectAndTheStageClearEnd) {
  Settings settings = defaultSettings();
  settings.syncMethod = 0;
  ASSERT_EQ(saveSettings(dir.file("appdata/vaskel/zev.ini"), settings), 0);
  test::RunResult r = run({"--pilot", "1", "--frames", "6500", "--trace", dir.file("a.trace")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  int select = 0, heldAtTheTune = 0, stage = 0;
  for (const TraceFrame& f : readTrace(dir.file("a.trace"))) {
    select += f.screen == "select" ? 1 : 0;
    heldAtTheTune += f.clearTimer == 124 ? 1 : 0;
    stage = std::max(stage, f.level);
  }
  EXPECT_LT(select, 100);
  EXPECT_LT(heldAtTheTune, 400);  // the boss-destroyed tune lasts about 4 seconds
  EXPECT_GE(stage, 2);
}

// The game starts soon after frame 1000 and the run stops at 2000, before its game over. The
// prepared rankings would let any finished game in, so rows that still hold 0 show that the
// broken-off game was not entered.
TEST_F(GameRun, QuittingDuringAGameEntersNothing) {
  // Escape in the middle of the first stage.
  test::RunResult r = run({"--keys", dir.file("one-game.keys"), "--frames", "2000"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  BackupData saved;
  ASSERT_EQ(loadBackupData(backupFile(), saved), 0);
  for (int row = 0; row < RANKING_ROWS; ++row) {
    EXPECT_EQ(saved.scoreRanking[row].score, 0u) << row;
    EXPECT_EQ(saved.levelRanking[row].score, 0u) << row;
  }
  EXPECT_EQ(saved.characterStats[0].playTimeTotal, 0u);
  // With no play time entered the shortest stays at 65535, the largest 16-bit value, which a real
  // time can only lower.
  EXPECT_EQ(saved.characterStats[0].playTimeShortest, 65535);
}

// File permissions do not hold back root, so the game has to run as an ordinary user for the
// unreadable file to be unreadable. That user owns the folders and the file, so it could replace
// the file; the test shows that the game does not.
TEST_F(GameRun, RecordsThatCannotBeReadAreLeftAsTheyAre) {
  const uid_t player = test::unprivilegedUser();
  // The other user must be able to enter the temporary folder and create output.txt in it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  for (const char* path : {"appdata", "appdata/vaskel", "appdata/vaskel/zev.ee"})
    ASSERT_EQ(::chown(dir.file(path).c_str(), player, static_cast<gid_t>(-1)), 0) << path;
  // The bytes are taken before the mode becomes 0, while the file can still be read.
  const std::vector<uint8_t> before = test::readBytes(backupFile());
  ASSERT_EQ(::chmod(backupFile().c_str(), 0), 0);
  const std::string output = dir.file("output.txt");
  // Only an exit code comes back from this call, so the program's output travels through a file.
  const int code = test::runUnprivileged([&] {
    test::RunResult inner = run({"--frames", "900"});
    std::ofstream(output) << inner.output;
    return inner.exitCode;
  });
  if (code == test::CANNOT_DROP_PRIVILEGES) GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(code, 0);
  ::chmod(backupFile().c_str(), 0600);
  // The mode had to be restored first, so that this read works for an ordinary user as well.
  EXPECT_EQ(test::readBytes(backupFile()), before);
  std::ifstream in(output);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(said.find("zev.ee"), std::string::npos) << said;
}

// Both runs get the same keys and the same number of frames. The second also gets a clock value,
// so a difference between the traces comes from the clock or from the records the first run left.
TEST_F(GameRun, AnotherClockGivesAnotherGame) {
  ASSERT_EQ(run({"--keys", dir.file("one-game.keys"), "--frames", "3000", "--trace", dir.file("a.trace")}).exitCode, 0);
  ASSERT_EQ(run({"--keys", dir.file("one-game.keys"), "--frames", "3000", "--trace", dir.file("b.trace"), "--clock",
                 "1234567890"})
                .exitCode,
            0);
  EXPECT_NE(traceDifference(dir.file("a.trace"), dir.file("b.trace")), "");
}

// A file with the wrong content and a file that is missing both end with status 2, but each has
// its own message.
TEST_F(GameRun, ReplaysThatAreNotReplaysAreRefused) {
  std::ofstream(dir.file("junk.zrp")) << "not a replay";
  test::RunResult r = run({"--replay", dir.file("junk.zrp"), "--frames", "10"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("not a replay of this game"), std::string::npos) << r.output;
  r = run({"--replay", dir.file("missing.zrp"), "--frames", "10"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("No such file"), std::string::npos) << r.output;
}

TEST_F(GameRun, HelpSaysWhatEachOptionDoes) {
  test::RunResult r = run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* option : {"--frames", "--keys", "--trace", "--record", "--replay", "--clock", "--wav"})
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
  // It points to what the package installs: the manual page, not the source tree's docs.
  EXPECT_NE(r.output.find("zevheadless(1)"), std::string::npos);
  EXPECT_EQ(r.output.find("docs/"), std::string::npos);
  EXPECT_EQ(run({"--no-such-option"}).exitCode, 2);
}

}  // namespace
}  // namespace zev
