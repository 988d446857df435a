/*
 * Drives the score backup through clearing, encoding, saving, loading and entering games, and
 * compares whole structures or single bytes with values worked out here. Files live in a TempDir
 * made inside each test or case, so nothing is carried from one to the next. Saved bytes are read
 * back, altered and written again to make damaged, short or overlong files. The status a load
 * returns is then passed on to the functions that turn it into a file state, a permission to
 * replace the file and text for the player. Random data comes from generators with fixed seeds, so
 * a failure can be repeated.
 */
#include "game/backup_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/status.h"
#include "files/file_layer.h"
#include "game/backup_constants.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

using test::readBytes;
using test::TempDir;
using test::writeBytes;

BackupData clearedData() {
  BackupData data;
  clearBackupData(data);
  return data;
}

// The generator is taken by reference, so successive calls continue one sequence and give
// different data. The two new-rank fields keep the values a default BackupData gives them, since
// just rankings and statistics are filled.
BackupData randomData(std::mt19937& random) {
  auto u32 = [&] { return static_cast<uint32_t>(random()); };
  // Going through uint16_t lets the level fields take negative values too, so their sign is
  // covered by the round trip.
  auto u16 = [&] { return static_cast<uint16_t>(random()); };
  BackupData data;
  for (int row = 0; row < RANKING_ROWS; ++row) {
    // A braced list is evaluated from left to right, so one seed gives the same value to the same
    // field in each run.
    for (auto* ranking : {&data.scoreRanking, &data.levelRanking}) {
      (*ranking)[row] = {u32(), static_cast<int16_t>(u16()), static_cast<uint8_t>(random()),
                         static_cast<uint8_t>(random())};
    }
  }
  for (CharacterStats& s : data.characterStats) {
    s = {u32(), u32(), u16(), u16(), u16(), u16(), u32(), static_cast<int16_t>(u16()), u16(),
         u32(), u32(), u32()};
  }
  return data;
}

// The stored form of one byte, written out from the documented rule rather than taken from the
// code under test.
uint8_t scrambled(uint8_t value) {
  // Bits move first and the mask is applied last, so the mask itself is not permuted. A zero byte
  // has no bits to move and comes out as BACKUP_XOR_MASK.
  uint8_t moved = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (value & (1 << bit)) moved = static_cast<uint8_t>(moved | (1 << BACKUP_BIT_PERMUTATION[bit]));
  }
  return moved ^ BACKUP_XOR_MASK;
}

TEST(BackupDataTest, ClearGivesTheFreshRankingsAndZeroedStatistics) {
  BackupData data = clearedData();
  const int16_t levels[RANKING_ROWS] = {3, 3, 3, 3, 2, 2, 2, 2, 1, 1};
  for (int row = 0; row < RANKING_ROWS; ++row) {
    // The score falls by 500 a row, from 5000 in row 0 to 500 in row 9. Levels fall in the same
    // order, which is why both rankings start out identical.
    RankEntry expected{static_cast<uint32_t>(5000 - 500 * row), levels[row], 202, 0};
    EXPECT_EQ(data.scoreRanking[row], expected) << "row " << row;
    EXPECT_EQ(data.levelRanking[row], expected) << "row " << row;
  }
  // Value initialisation zeroes the whole record first, so the shortest play time is the one
  // exception a cleared record may show.
  CharacterStats fresh{};
  fresh.playTimeShortest = 65535;
  for (const CharacterStats& s : data.characterStats) EXPECT_EQ(s, fresh);
  // A rank of -1 means that no row was entered by the latest game.
  EXPECT_EQ(data.newScoreRank, -1);
  EXPECT_EQ(data.newLevelRank, -1);
}

TEST(BackupDataTest, SavedDataLoadsBackUnchanged) {
  TempDir folder;
  std::string path = folder.file("zev.ee");
  std::mt19937 random(20030817);
  // Each round saves over the file of the round before, so replacing an existing file is exercised
  // as well.
  for (int round = 0; round < 50; ++round) {
    BackupData saved = randomData(random);
    ASSERT_EQ(saveBackupData(path, saved), STATUS_OK);
    ASSERT_EQ(fs::file_size(path), BACKUP_FILE_SIZE);
    // Loading into cleared data rather than a copy of the saved data lets a field that the load
    // leaves out show up as a difference.
    BackupData loaded = clearedData();
    ASSERT_EQ(loadBackupData(path, loaded), STATUS_OK) << "round " << round;
    EXPECT_EQ(loaded, saved) << "round " << round;
  }
}

TEST(BackupDataTest, ItemsAreStoredLastByteFirstThroughTheByteTransform) {
  BackupData data = clearedData();
  data.scoreRanking[0] = {0x11223344, -2, 209, 0x5A};  // level -2 = 0xFFFE
  // These two fields lie at opposite ends of a stored record: highestE fills bytes 160 to 163 and
  // starts fills bytes 192 to 195. Together they pin the reversed field order and the distance
  // between them.
  data.characterStats[0].starts = 0xA1B2C3D4;
  data.characterStats[0].highestE = 0x01020304;
  std::array<uint8_t, BACKUP_FILE_SIZE> bytes;
  encodeBackupData(data, bytes);

  // Rank entry: pad, character, level (high byte first), score (high byte first).
  const uint8_t entry[8] = {0x5A, 209, 0xFF, 0xFE, 0x11, 0x22, 0x33, 0x44};
  // Indexing starts at 0 because score row 0 is the first item in the file.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], scrambled(entry[i])) << "byte " << i;
  // The statistics come after the 20 rank entries, their fields in reverse order.
  const uint8_t statsEnd[4] = {0xA1, 0xB2, 0xC3, 0xD4};
  const uint8_t statsStart[4] = {0x01, 0x02, 0x03, 0x04};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bytes[160 + i], scrambled(statsStart[i]));
    EXPECT_EQ(bytes[160 + 32 + i], scrambled(statsEnd[i]));
  }
}

TEST(BackupDataTest, EveryChangedByteIsDetected) {
  TempDir folder;
  std::string path = folder.file("zev.ee");
  std::mt19937 random(7);
  BackupData saved = randomData(random);
  ASSERT_EQ(saveBackupData(path, saved), STATUS_OK);
  const std::vector<uint8_t> good = readBytes(path);
  ASSERT_EQ(good.size(), BACKUP_FILE_SIZE);

  // The three masks flip the lowest bit, the highest bit and a whole byte. None is zero, so the
  // XOR below does change the byte.
  for (uint8_t change : {0x01, 0x80, 0xFF}) {
    for (uint32_t position = 0; position < BACKUP_FILE_SIZE; ++position) {
      // Starting again from the good bytes keeps the damage to exactly one byte per load.
      std::vector<uint8_t> damaged = good;
      damaged[position] ^= change;
      writeBytes(path, damaged);
      BackupData loaded;
      ASSERT_EQ(loadBackupData(path, loaded), STATUS_BAD_PARAMETER)
          << "byte " << position << " changed by " << int{change};
    }
  }
}

TEST(BackupDataTest, ShortFilesKeepWhatWasReadBeforeTheEnd) {
  TempDir folder;
  std::string path = folder.file("zev.ee");
  std::mt19937 random(11);
  BackupData saved = randomData(random);
  ASSERT_EQ(saveBackupData(path, saved), STATUS_OK);
  const std::vector<uint8_t> good = readBytes(path);

  struct Case {
    size_t length;
    int scoreRowsRead;  // rows of each ranking replaced before the end
    int statsRead;
  };
  // Rank entries take 8 bytes and the two rankings alternate row by row: 100 bytes hold 12 whole
  // entries, so 6 score rows. Statistics start at 160 and take 36 bytes a record, so 195 bytes
  // hold none and 196 hold one. At 703 bytes the 15 records are complete (160 + 15 * 36 = 700),
  // yet the file is still short.
  const Case cases[] = {{0, 0, 0},   {7, 0, 0},    {8, 1, 0},     {100, 6, 0},
                        {160, 10, 0}, {195, 10, 0}, {196, 10, 1}, {703, 10, 15}};
  for (const Case& c : cases) {
    writeBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + c.length));
    BackupData loaded = clearedData();
    // The copy shows what rows past the end must still hold, namely the values from before the
    // load and not zeros.
    const BackupData before = loaded;
    EXPECT_EQ(loadBackupData(path, loaded), STATUS_READ_FAILED) << c.length << " bytes";
    for (int row = 0; row < RANKING_ROWS; ++row) {
      const BackupData& expected = row < c.scoreRowsRead ? saved : before;
      EXPECT_EQ(loaded.scoreRanking[row], expected.scoreRanking[row]) << c.length << " bytes";
    }
    for (int i = 0; i < CHARACTER_COUNT; ++i) {
      const BackupData& expected = i < c.statsRead ? saved : before;
      EXPECT_EQ(loaded.characterStats[i], expected.characterStats[i]) << c.length << " bytes";
    }
  }
}

TEST(BackupDataTest, LoadReportsMissingFilesAndAcceptsLongerOnes) {
  TempDir folder;
  BackupData data;
  EXPECT_EQ(loadBackupData(folder.file("missing.ee"), data), ENOENT);

  std::string path = folder.file("zev.ee");
  BackupData saved = clearedData();
  saved.scoreRanking[0].score = 123456;
  ASSERT_EQ(saveBackupData(path, saved), STATUS_OK);
  std::vector<uint8_t> longer = readBytes(path);
  // The extra bytes are nonzero filler, so a check that ran on into them would not pass by chance.
  longer.resize(longer.size() + 32, 0xEE);
  writeBytes(path, longer);
  BackupData loaded;
  EXPECT_EQ(loadBackupData(path, loaded), STATUS_OK);
  EXPECT_EQ(loaded.scoreRanking[0].score, 123456u);
}

TEST(BackupDataTest, SaveReplacesTheWholeFileAndLeavesNothingBeside) {
  TempDir folder;
  std::string path = folder.file("zev.ee");
  // The old file is longer than a backup, so writing over it in place would leave a tail and fail
  // the size check.
  writeBytes(path, std::vector<uint8_t>(2000, 0x42));
  ASSERT_EQ(saveBackupData(path, clearedData()), STATUS_OK);
  EXPECT_EQ(fs::file_size(path), BACKUP_FILE_SIZE);
  // Counting the entries catches a temporary file left behind by the save.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename(), "zev.ee");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(BackupDataTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  TempDir folder;
  // A folder standing where the file should be cannot be replaced.
  fs::create_directory(folder.file("zev.ee"));
  EXPECT_NE(saveBackupData(folder.file("zev.ee"), clearedData()), STATUS_OK);
  EXPECT_TRUE(fs::is_directory(folder.file("zev.ee")));
  // A save to an explicit path fails when the parent folder is absent; it does not create it.
  EXPECT_NE(saveBackupData(folder.file("no-such-folder/zev.ee"), clearedData()), STATUS_OK);
}

// A file that was read and found damaged may be replaced by fresh data; one that could not be
// read at all may hold good records, so the game must leave it alone.
TEST(BackupDataTest, LoadTellsMissingDamagedAndUnreadableFilesApart) {
  std::vector<uint8_t> good(BACKUP_FILE_SIZE);
  // The span has a fixed extent, so the vector must hold exactly BACKUP_FILE_SIZE bytes before it
  // is converted.
  encodeBackupData(clearedData(), std::span<uint8_t, BACKUP_FILE_SIZE>(good));
  std::vector<uint8_t> flipped = good;
  // One flipped bit inside the rank entries leaves the length right, so the check value has to
  // catch it.
  flipped[123] ^= 0x10;

  using State = BackupFileState;
  struct Case {
    const char* what;
    // Builds the case at a path where nothing exists yet; the missing case simply leaves it so.
    std::function<void(const std::string& path)> make;
    int32_t status;
    State state;
    bool asPlayer;  // as an unprivileged user, for whom permissions count
  };
  const Case cases[] = {
      {"good", [&](const std::string& p) { writeBytes(p, good); }, STATUS_OK, State::INTACT, false},
      {"missing", [](const std::string&) {}, ENOENT, State::MISSING, false},
      {"cut short", [&](const std::string& p) { writeBytes(p, {good.begin(), good.begin() + 100}); },
       STATUS_READ_FAILED, State::DAMAGED, false},
      {"one byte flipped", [&](const std::string& p) { writeBytes(p, flipped); }, STATUS_BAD_PARAMETER,
       State::DAMAGED, false},
      {"empty", [](const std::string& p) { writeBytes(p, {}); }, STATUS_READ_FAILED, State::DAMAGED, false},
      {"mode 000",
       [&](const std::string& p) {
         // The content has to be written before the mode is cleared, because an ordinary owner
         // could not open the file afterwards.
         writeBytes(p, good);
         ::chmod(p.c_str(), 0);
       },
       EACCES, State::UNREADABLE, true},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, EISDIR, State::UNREADABLE, false},
      {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, FILE_NOT_REGULAR, State::UNREADABLE,
       false},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, FILE_NOT_REGULAR,
       State::UNREADABLE, false},
      // A regular file whose reads fail with an I/O error.
      {"a link to /proc/self/mem", [](const std::string& p) { fs::create_symlink("/proc/self/mem", p); },
       STATUS_FAILED, State::UNREADABLE, false},
      {"a link to itself", [](const std::string& p) { fs::create_symlink(p, p); }, ELOOP, State::UNREADABLE,
       false},
  };
  for (const Case& c : cases) {
    // A folder per case matters because several cases create a directory, pipe or link that the
    // next could not write over.
    TempDir folder;
    ::chmod(folder.path().c_str(), 0755);
    const std::string path = folder.file("zev.ee");
    c.make(path);
    auto load = [&] {
      BackupData data;
      return loadBackupData(path, data);
    };
    int32_t status = load();
    if (c.asPlayer) {
      // The offset lets a small negative status travel as a nonnegative number. EACCES, 13 on
      // Linux, goes out as 141 and becomes 13 again when 128 is taken off.
      const int code = test::runUnprivileged([&] { return load() + 128; });
      // This has to be looked at before the offset is removed, since the value is then no status
      // of the load at all.
      if (code == test::CANNOT_DROP_PRIVILEGES) {
        ADD_FAILURE() << c.what << ": cannot run as an unprivileged user";
        continue;
      }
      status = code - 128;
    }
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(backupFileState(status), c.state) << c.what;
    // Missing and damaged files may be overwritten; an unreadable one is the single state that
    // forbids it.
    EXPECT_EQ(backupMayBeReplaced(status), c.state != State::UNREADABLE) << c.what;
    EXPECT_EQ(backupLoadNotes(status).empty(), c.state == State::INTACT) << c.what;
    for (const char* line : backupLoadNotes(status)) {
      // Note lines must fit 26 characters and contain no lower-case letters. The cast keeps
      // islower defined for characters with a negative value.
      EXPECT_LE(std::strlen(line), 26u) << line;
      for (const char* p = line; *p; ++p) EXPECT_FALSE(std::islower(static_cast<unsigned char>(*p))) << line;
    }
  }
}

TEST(BackupDataTest, MessagesNameTheFileAndSayWhatFollows) {
  const std::string path = "/home/a/.local/share/vaskel/zev.ee";
  struct Case {
    std::string text;
    std::vector<std::string> says;  // empty: nothing to say
  };
  const Case cases[] = {
      {backupLoadMessage(STATUS_OK, path), {}},
      {backupLoadMessage(ENOENT, path), {}},
      {backupLoadMessage(STATUS_BAD_PARAMETER, path), {path, "check value", "fresh rankings"}},
      {backupLoadMessage(EACCES, path), {path, std::strerror(EACCES), "kept as it is", "not saved"}},
      {backupLoadMessage(FILE_NOT_REGULAR, path), {path, "not a regular file"}},
      {backupSaveMessage(STATUS_OK, path), {}},
      {backupSaveMessage(EROFS, path), {path, std::strerror(EROFS), "could not be saved"}},
      {backupSaveMessage(STATUS_FAILED, path), {path, "write failed"}},
  };
  for (const Case& c : cases) {
    // Silence is checked both ways: a case with nothing to say must give empty text, and one with
    // parts to find must not.
    EXPECT_EQ(c.text.empty(), c.says.empty()) << c.text;
    for (const std::string& part : c.says) EXPECT_NE(c.text.find(part), std::string::npos) << c.text;
    EXPECT_EQ(c.text.find('\n'), std::string::npos) << c.text;
  }
}

// A save into a folder the player cannot write to fails, says so, and changes nothing.
TEST(BackupDataTest, SaveIntoAReadOnlyFolderFailsAndSaysWhy) {
  TempDir base;
  ::chmod(base.path().c_str(), 0755);
  const std::string folder = base.file("vaskel");
  fs::create_directory(folder);
  const std::string path = folder + "/zev.ee";
  std::vector<uint8_t> old(BACKUP_FILE_SIZE);
  encodeBackupData(clearedData(), std::span<uint8_t, BACKUP_FILE_SIZE>(old));
  writeBytes(path, old);
  // Ownership goes to the unprivileged user while the group stays as it is (-1). With mode 0555
  // even the owner may list and enter the folder but create nothing in it. The old file is written
  // before that.
  ASSERT_EQ(::chown(folder.c_str(), test::unprivilegedUser(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

  // With APPDATA pointing here, the default path used by the save resolves to the same
  // vaskel/zev.ee that was filled above.
  test::ScopedEnv appData("APPDATA", base.path().c_str());
  const int code = test::runUnprivileged([] {
    BackupData data;
    clearBackupData(data);
    data.scoreRanking[0].score = 99999;
    std::string message;
    const int32_t status = saveBackupData(data, &message);
    const bool said = message.find(std::strerror(EACCES)) != std::string::npos;
    // The verdict is passed back as a number: 0 when both the status and the reason in the message
    // were right.
    return status == EACCES && said ? 0 : 1;
  });
  ASSERT_NE(code, test::CANNOT_DROP_PRIVILEGES);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readBytes(path), old);
}

TEST(BackupDataTest, DefaultPathIsInTheMakerFolder) {
  TempDir folder;
  test::ScopedEnv appData("APPDATA", folder.path().c_str());
  std::string path;
  EXPECT_EQ(backupDataPath(path), STATUS_OK);
  EXPECT_EQ(path, (folder.path() / "vaskel" / "zev.ee").string());
  BackupData data = clearedData();
  data.levelRanking[3].level = -40;
  // These forms take no path and use the default one. The vaskel folder does not exist in the new
  // TempDir, so it has to be created on the way.
  EXPECT_EQ(saveBackupData(data), STATUS_OK);
  BackupData loaded;
  EXPECT_EQ(loadBackupData(loaded), STATUS_OK);
  EXPECT_EQ(loaded.levelRanking[3].level, -40);
}

// One finished game and the row it should take in each ranking, with -1 where it does not get in.
struct RankingCase {
  const char* what;
  uint32_t score;
  int16_t level;
  uint8_t character;
  int scoreRank;
  int levelRank;
};

class EnterRankingsTest : public ::testing::TestWithParam<RankingCase> {};

// Checks one ranking after an entry went in at rank (or nowhere for -1): rows above unchanged,
// the new row with the old row's pad, the rows below moved down by one.
void expectInserted(const std::array<RankEntry, RANKING_ROWS>& before,
                    const std::array<RankEntry, RANKING_ROWS>& after, int rank,
                    const RankingCase& c) {
  if (rank < 0) {
    EXPECT_EQ(after, before);
    return;
  }
  for (int row = 0; row < rank; ++row) EXPECT_EQ(after[row], before[row]) << "row " << row;
  EXPECT_EQ(after[rank], (RankEntry{c.score, c.level, c.character, before[rank].pad}));
  // The old last row has dropped out, so it is compared with nothing. For rank 7, rows 8 and 9
  // must hold the old rows 7 and 8.
  for (int row = rank + 1; row < RANKING_ROWS; ++row) {
    EXPECT_EQ(after[row], before[row - 1]) << "row " << row;
  }
}

TEST_P(EnterRankingsTest, PlacesTheGameWhereItBelongs) {
  // For 4000 points on level 2, score row 2 ties at 4000 but has level 3, so the game goes to row
  // 3. By level it follows the four level 3 rows and beats the 3000 points of row 4, so it takes
  // row 4.
  const RankingCase& c = GetParam();
  BackupData before = clearedData();
  // Tell the rows apart by their pad bytes.
  for (int row = 0; row < RANKING_ROWS; ++row) {
    before.scoreRanking[row].pad = static_cast<uint8_t>(0x10 + row);
    before.levelRanking[row].pad = static_cast<uint8_t>(0x20 + row);
  }
  // Ranks left over from an earlier game must be overwritten, also with -1 when the new game does
  // not get in.
  before.newScoreRank = 4;
  before.newLevelRank = 4;
  BackupData after = before;
  enterRankings(after, c.score, c.level, c.character);
  EXPECT_EQ(after.newScoreRank, c.scoreRank);
  EXPECT_EQ(after.newLevelRank, c.levelRank);
  expectInserted(before.scoreRanking, after.scoreRanking, c.scoreRank, c);
  expectInserted(before.levelRanking, after.levelRanking, c.levelRank, c);
  EXPECT_EQ(after.characterStats, before.characterStats);
}

// Against the cleared rankings: 5000 down to 500, levels 3 3 3 3 2 2 2 2 1 1.
INSTANTIATE_TEST_SUITE_P(
    Orderings, EnterRankingsTest,
    ::testing::Values(
        RankingCase{"same score, same level: below", 5000, 3, 205, 1, 1},
        RankingCase{"same score, higher level: above", 5000, 4, 205, 0, 0},
        RankingCase{"same score and level in mid table", 3000, 2, 211, 5, 5},
        RankingCase{"level ranking by level before score", 4000, 2, 210, 3, 4},
        RankingCase{"hidden level 12 ranks by score, counts as 12", 4500, -12, 206, 2, 0},
        RankingCase{"hidden equal score compares the signed level", 4000, -5, 207, 3, 0},
        RankingCase{"last place", 600, 1, 202, 9, 9},
        RankingCase{"too low for both", 100, 1, 202, -1, -1},
        RankingCase{"equal to the last row in both", 500, 1, 203, -1, -1},
        RankingCase{"high level with a low score", 10, 9, 216, -1, 0},
        RankingCase{"top score on level 0", 999999, 0, 204, 0, -1}),
    [](const ::testing::TestParamInfo<RankingCase>& test) {
      // Test names may hold just letters, digits and underscores, so spaces and punctuation are
      // dropped: "last place" becomes lastplace. The texts must still differ afterwards.
      std::string name;
      for (const char* p = test.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST(BackupDataTest, RankingsStayOrderedOverManyGames) {
  BackupData data = clearedData();
  std::mt19937 random(3);
  for (int game = 0; game < 2000; ++game) {
    uint32_t score = random() % 20000;
    int16_t level = static_cast<int16_t>(random() % 30);
    // About a quarter of the games get a negative level. The level ranking goes by its absolute
    // value, which is why the check below uses abs.
    if (random() % 4 == 0) level = static_cast<int16_t>(-level);
    enterRankings(data, score, level, static_cast<uint8_t>(202 + random() % 15));
    for (int row = 1; row < RANKING_ROWS; ++row) {
      ASSERT_GE(data.scoreRanking[row - 1].score, data.scoreRanking[row].score);
      ASSERT_GE(std::abs(data.levelRanking[row - 1].level), std::abs(data.levelRanking[row].level));
    }
  }
}

}  // namespace
}  // namespace zev
