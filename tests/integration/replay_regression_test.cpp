// The committed replays (tests/replays/, made by scripts/remake-replays.sh) played back, by
// zevheadless and by the browser build's runner: each must give the very trace it gave when it
// was made. A change of the game's rules, its stage map or its demo recording shows up here
// first; when it is meant, the script remakes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "integration/run_program.h"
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

class ReplayRegression : public ::testing::TestWithParam<Expected> {};

TEST(ReplayRegressionSet, ThereAreReplaysToPlay) { EXPECT_GE(expectedHashes().size(), 3u); }

TEST_P(ReplayRegression, PlaysBackToItsTrace) {
  const Expected& e = GetParam();
  {
    test::TempDir dir;
    const std::string replay = std::string(ZEV_SOURCE_DIR) + "/tests/replays/" + e.name + ".zrp";
    test::RunResult r = test::runProgram(ZEVHEADLESS, {"--replay", replay, "--trace-hash"},
                                         {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("trace " + e.hash), std::string::npos)
        << r.output << "\nThe game plays differently: if that is meant, remake the replays (scripts/remake-replays.sh).";
    // The credit ended: the records were saved.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "vaskel" / "zev.ee"));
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
