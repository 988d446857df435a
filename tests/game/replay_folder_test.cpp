// The replays folder: every ranked replay kept, the newest 20 of the others, nothing else there
// touched, and names that say the date, the score, the stage and whether the game was ranked.
#include "game/replay_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace zev {
namespace {

Replay creditOf(uint32_t score, int16_t level, bool ranked) {
  Replay r;
  r.hasRules = true;
  r.start = ReplayStart::GAME_TOP;
  r.record = {true, ranked, score, level, 203};
  return r;
}

class ReplayFolderTest : public ::testing::Test {
 protected:
  // Names carry local time; the tests read them in UTC.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(ReplayFolderTest, NamesSayWhenTheGameEndedAndHowItWent) {
  struct Case {
    ReplayRecord record;
    int32_t copy;
    const char* name;
  };
  const Case cases[] = {
      {{true, false, 12345, 7, 203}, 1, "20030401-102030_123450pts_stage07.zrp"},
      {{true, true, 12345, -12, 203}, 1, "20030401-102030_123450pts_stage12_hidden_ranked.zrp"},
      {{true, true, 999999999, 130, 216}, 3, "20030401-102030_9999999990pts_stage130_ranked_3.zrp"},
  };
  for (const Case& c : cases) EXPECT_EQ(replayFileName(c.record, 1049192430, c.copy), c.name);
}

TEST_F(ReplayFolderTest, KeepsEveryRankedReplayAndTheNewestTwentyOthers) {
  test::TempDir dir;
  const std::string folder = dir.file("replays");
  std::filesystem::create_directories(folder);
  test::writeBytes(folder + "/notes.txt", {1});
  test::writeBytes(folder + "/mine.zrp", {2});  // not of this naming: the player's own
  std::vector<std::string> ranked, others;
  int64_t time = 1049155200;
  for (int i = 0; i < 30; ++i) {
    const bool isRanked = i % 10 == 3;
    std::string name;
    ASSERT_EQ(keepCreditReplay(folder, creditOf(100 + static_cast<uint32_t>(i), 2, isRanked), time += 100, &name), 0);
    (isRanked ? ranked : others).push_back(name);
  }
  std::vector<KeptReplay> kept = keptReplays(folder);
  ASSERT_EQ(kept.size(), ranked.size() + KEPT_UNRANKED_REPLAYS);
  for (const std::string& name : ranked) EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
  for (size_t i = 0; i < others.size(); ++i)
    EXPECT_EQ(std::filesystem::exists(folder + "/" + others[i]), i >= others.size() - KEPT_UNRANKED_REPLAYS) << others[i];
  EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/mine.zrp"));
  // What is kept reads back as written.
  Replay back;
  ASSERT_EQ(loadReplay(folder + "/" + ranked[0], back), 0);
  EXPECT_EQ(back.record, creditOf(103, 2, true).record);
}

TEST_F(ReplayFolderTest, TwoGamesEndingInOneSecondAreBothKept) {
  test::TempDir dir;
  std::string first, second;
  ASSERT_EQ(keepCreditReplay(dir.file("r"), creditOf(500, 3, false), 1049155200, &first), 0);
  ASSERT_EQ(keepCreditReplay(dir.file("r"), creditOf(500, 3, false), 1049155200, &second), 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(keptReplays(dir.file("r")).size(), 2u);
}

TEST_F(ReplayFolderTest, WhatAKilledWriteLeftGoesAndAFailedWriteIsSaid) {
  test::TempDir dir;
  const std::string folder = dir.file("replays");
  std::filesystem::create_directories(folder);
  const std::string leftover = folder + "/.20030401-000000_100pts_stage01.zrp.save-a1B2c3";
  test::writeBytes(leftover, {1, 2});
  ASSERT_EQ(keepCreditReplay(folder, creditOf(1, 1, false), 1049155200), 0);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  // A folder where a file stands cannot be written: a status, nothing thrown.
  test::writeBytes(dir.file("blocked"), {0});
  EXPECT_NE(keepCreditReplay(dir.file("blocked"), creditOf(1, 1, false), 1049155200), 0);
}

}  // namespace
}  // namespace zev
