// The committed replays (tests/replays/, made by scripts/remake-replays.sh) played back: each must
// give the very trace it gave when it was made. A change of the game's rules, its stage map or its
// demo recording shows up here first; when it is meant, the script remakes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <fstream>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace zev
