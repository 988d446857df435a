// The committed replays (tests/replays/, made by scripts/remake-replays.sh) played back, by
// zevheadless and by the browser build's runner: each must give the very trace it gave when it
// was made, and still cover what it is kept for. A change of the game's rules, its stage map or
// its demo recording shows up here first; when it is meant, the script remakes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "integration/run_program.h"
#include "integration/trace_field.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

struct Expected {
  std::string name;
  std::string hash;
};

void PrintTo(const Expected& e, std::ostream* os) { *os << e.name << " " << e.hash; }

std::vector<Expected> expectedHashes() {
  std::vector<Expected> all;
  std::ifstream in(std::string(ZEV_SOURCE_DIR) + "/tests/replays/hashes.txt");
  for (Expected e; in >> e.name >> e.hash;) all.push_back(e);
  return all;
}

// What a replay's game went through, from its trace.
struct Covered {
  long gameFrames = 0;  // frames with the game's state
  long hiddenFrames = 0;
  int shotPower = 0;  // the most
  int multiplier = 0;
  bool gameOver = false;
  bool ranked = false;  // the game entered a ranking
};

Covered coveredBy(const std::string& trace) {
  Covered c;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (test::traceField(line, "hiddenMode").empty()) continue;
    ++c.gameFrames;
    c.hiddenFrames += test::traceField(line, "hiddenMode") == "1" ? 1 : 0;
    c.shotPower = std::max(c.shotPower, std::stoi(test::traceField(line, "shotPower")));
    c.multiplier = std::max(c.multiplier, std::stoi(test::traceField(line, "multiplier")));
    c.gameOver |= test::traceField(line, "screen") == "game-over";
    c.ranked |= test::traceField(line, "newScoreRank") != "-1" || test::traceField(line, "newLevelRank") != "-1";
  }
  return c;
}

// What each replay is kept for; a remade replay that stops covering it fails.
struct Purpose {
  const char* name;
  bool hidden;   // hidden mode in most frames
  bool special;  // the special item caught (multiplier 16) and three shots a volley
};
constexpr Purpose PURPOSES[] = {{"credit", false, false}, {"hidden", true, false}, {"strongest", false, true}};

class ReplayRegression : public ::testing::TestWithParam<Expected> {};

TEST(ReplayRegressionSet, ThereAreReplaysToPlay) { EXPECT_GE(expectedHashes().size(), 3u); }

TEST_P(ReplayRegression, PlaysBackToItsTraceAndCoversItsCase) {
  const Expected& e = GetParam();
  const Purpose* purpose = std::find_if(std::begin(PURPOSES), std::end(PURPOSES),
                                        [&](const Purpose& p) { return e.name == p.name; });
  ASSERT_NE(purpose, std::end(PURPOSES)) << e.name << ": say in PURPOSES what the replay is for";
  test::TempDir dir;
  const std::string replay = std::string(ZEV_SOURCE_DIR) + "/tests/replays/" + e.name + ".zrp";
  const std::string trace = dir.file("replay.trace");
  std::filesystem::create_directories(dir.file("appdata"));
  test::RunResult r = test::runProgram(ZEVHEADLESS, {"--replay", replay, "--trace", trace, "--trace-hash"},
                                       {"APPDATA=" + dir.file("appdata")}, ZEV_BINARY_DIR);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("trace " + e.hash), std::string::npos)
      << r.output << "\nThe game plays differently: if that is meant, remake the replays (scripts/remake-replays.sh).";
  // Every replay is one credit to its end: the game over, a ranking entry, the records saved.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "appdata" / "vaskel" / "zev.ee"));
  const Covered c = coveredBy(trace);
  EXPECT_TRUE(c.gameOver);
  EXPECT_TRUE(c.ranked);
  if (purpose->hidden)
    EXPECT_GT(c.hiddenFrames * 2, c.gameFrames) << c.hiddenFrames << " of " << c.gameFrames;
  else
    EXPECT_EQ(c.hiddenFrames, 0);
  if (purpose->special) {
    EXPECT_EQ(c.shotPower, 3);
    EXPECT_EQ(c.multiplier, 16);
  } else {
    EXPECT_LT(c.multiplier, 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Committed, ReplayRegression, ::testing::ValuesIn(expectedHashes()),
                         [](const auto& param) { return param.param.name; });

// The same replays played by the browser build's runner (make web) under node: the same game
// code compiled to WebAssembly must give the same traces.
class WebRunnerRegression : public ::testing::TestWithParam<Expected> {};

std::string nodeProgram() {
  for (const char* candidate : {"/usr/bin/node", "/usr/local/bin/node", "/usr/bin/nodejs"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return "";
}

TEST_P(WebRunnerRegression, PlaysBackToItsNativeTrace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the runner is not this build's: the Release build's tests play it";
#endif
  const Expected& e = GetParam();
  const std::filesystem::path build = ZEV_WEB_BUILD;
  const std::string node = nodeProgram();
  // make test builds the runner first; elsewhere a missing one only skips.
  if (!std::filesystem::exists(build / "zevheadless.js") || node.empty()) {
    if (std::getenv("ZEV_WEB_REQUIRED")) FAIL() << "no runner in " << build << " or no node: make web builds it";
    GTEST_SKIP() << "no runner in " << build << " (make web builds it)";
  }
  test::TempDir dir;
  const std::string replay = std::string(ZEV_SOURCE_DIR) + "/tests/replays/" + e.name + ".zrp";
  // node 18 and later would fetch the program's own files instead of reading them.
  test::RunResult r = test::runProgram(node, {"--no-experimental-fetch", (build / "zevheadless.js").string(),
                                              "--replay", replay, "--trace-hash"},
                                       {"APPDATA=" + dir.path().string()}, (build / "data").string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("trace " + e.hash), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "vaskel" / "zev.ee"));
}

INSTANTIATE_TEST_SUITE_P(Committed, WebRunnerRegression, ::testing::ValuesIn(expectedHashes()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace zev
