/*
 * Runs the backup dump command in-process on files in a scratch folder and checks its text and
 * exit codes. sampleData builds a known record, saveBackupData writes it, and runCommand returns
 * the exit code with the captured output. The damaged inputs are cut or altered copies of that
 * good file, so the text for the surviving part stays known. Exit code 0 stands for a complete
 * dump, 1 for a missing or damaged file and 2 for wrong arguments.
 */
#include <gtest/gtest.h>

#include <array>

#include "game/backup_data.h"
#include "support/temp_dir.h"
#include "tools/command_runner.h"

namespace zev {
namespace {

using test::runCommand;

BackupData sampleData() {
  BackupData data;
  clearBackupData(data);
  // The level's sign carries the mode: -7 is dumped as level 7 with "yes" beside it. Index 1 of
  // the statistics is character 203, as the first is 202.
  enterRankings(data, 12345, -7, 203);
  data.characterStats[1].starts = 3;
  // 3725 = 3600 + 2 * 60 + 5, dumped as 1h02m05s.
  data.characterStats[1].playTimeTotal = 3725;
  data.characterStats[1].playTimeShortest = 100;
  return data;
}

TEST(BackupCommandTest, DumpsRankingsAndStatistics) {
  test::TempDir folder;
  std::string path = folder.file("zev.ee");
  ASSERT_EQ(saveBackupData(path, sampleData()), 0);
  auto result = runCommand(data::backupCommand, {"dump", path});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const char* expected[] = {
      "score ranking\n",
      "    0       12345       123450       7  yes     203 僕\n",
      "    9        1000        10000       1  no      202 私\n",
      "level ranking\n",
      "character 203 僕\n  starts            3\n  playTimeTotal     3725 (1h02m05s)\n"
      "  playTimeShortest  100 (0h01m40s)\n",
      "character 216 儂\n",
  };
  for (const char* line : expected) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin\n" << result.out;
  }
}

TEST(BackupCommandTest, DamagedFilesAreReportedAndDumpedAsFarAsRead) {
  test::TempDir folder;
  std::string path = folder.file("zev.ee");
  ASSERT_EQ(saveBackupData(path, sampleData()), 0);
  const std::vector<uint8_t> good = test::readBytes(path);

  std::vector<uint8_t> changed = good;
  changed[3] ^= 0x10;
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
    const char* shown;     // must be in the dump
    const char* notRead;   // must be marked as not read, or empty
  };
  // The records are 20 ranking rows, then 15 characters from 202 to 216. 300 bytes end in record
  // 24, the fourth character's, so 202 + 3 = 205 is marked as not read. With 12 bytes score row 0
  // is whole, so the row 0 marked as not read is the level ranking's.
  const Case cases[] = {
      {changed, "check value does not match", "character 216 儂\n", ""},
      {std::vector<uint8_t>(good.begin(), good.begin() + 300), "ends inside record 24 of 35",
       "character 203 僕\n  starts            3\n", "character 205 (not read)"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 12), "ends inside record 2 of 35",
       "    0       12345       123450       7  yes     203 僕\n", "    0  (not read)"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 702), "check value is cut off",
       "character 216 儂\n  starts", ""},
      {{}, "ends inside record 1 of 35", "score ranking", "character 202 (not read)"},
  };
  for (const Case& c : cases) {
    test::writeBytes(path, c.bytes);
    auto result = runCommand(data::backupCommand, {"dump", path});
    EXPECT_EQ(result.exitCode, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << c.message << "\n" << result.out;
    if (*c.notRead) {
      EXPECT_NE(result.out.find(c.notRead), std::string::npos) << result.out;
    }
  }
}

TEST(BackupCommandTest, MissingFileAndBadUsage) {
  test::TempDir folder;
  auto missing = runCommand(data::backupCommand, {"dump", folder.file("none.ee")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
  EXPECT_EQ(runCommand(data::backupCommand, {"dump"}).exitCode, 2);
  EXPECT_EQ(runCommand(data::backupCommand, {"show", "x"}).exitCode, 2);
}

}  // namespace
}  // namespace zev
