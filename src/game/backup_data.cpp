/*
 * Turns the rankings and character statistics into the 704 scrambled bytes of the backup file and
 * back, and keeps both rankings in order. A save lays each record out as little-endian fields in a
 * small buffer, and ItemWriter stores it reversed and scrambled while running the check value; a
 * load goes back the same way through ItemReader. Both directions must visit the records in the
 * same order, since nothing in the file marks where a record starts. The status of a load then
 * decides, through backupFileState, what the player is told and whether a later save may replace
 * the file.
 */
#include "game/backup_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "common/endian.h"
#include "common/status.h"
#include "files/file_layer.h"
#include "files/per_user_path.h"
#include "game/backup_constants.h"

namespace zev {
namespace {

constexpr uint32_t MAX_ITEM_SIZE = 64;
static_assert(CHARACTER_STATS_SIZE <= MAX_ITEM_SIZE);

struct ByteTables {
  std::array<uint8_t, 256> scramble;
  std::array<uint8_t, 256> unscramble;
};

// Fills both directions in one pass. Value 1 has only bit 0 set, which moves to bit 3 and gives
// 0x08; XOR 0x5D makes the stored byte 0x55, so scramble[1] is 0x55 and unscramble[0x55] is 1.
constexpr ByteTables makeTables() {
  ByteTables t{};
  for (int value = 0; value < 256; ++value) {
    int moved = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (value & (1 << bit)) moved |= 1 << BACKUP_BIT_PERMUTATION[bit];
    }
    uint8_t stored = static_cast<uint8_t>(moved ^ BACKUP_XOR_MASK);
    t.scramble[value] = stored;
    t.unscramble[stored] = static_cast<uint8_t>(value);
  }
  return t;
}

// Eight targets from 0 to 7 can fill the eight bits of seen only if none repeats. With a repeat,
// two values would share a stored byte and the inverse table could not tell them apart.
constexpr bool isPermutation(const std::array<uint8_t, 8>& p) {
  int seen = 0;
  for (uint8_t target : p) {
    if (target > 7) return false;
    seen |= 1 << target;
  }
  return seen == 0xFF;
}
static_assert(isPermutation(BACKUP_BIT_PERMUTATION), "every bit position must be used once");
// A shift of 0 or 32 would make one of the two shifts in checkStep a shift by 32, which is
// undefined for a 32-bit value.
static_assert(BACKUP_CHECK_SHIFT > 0 && BACKUP_CHECK_SHIFT < 32);

constexpr ByteTables TABLES = makeTables();

uint32_t checkStep(uint32_t check, uint8_t stored) {
  return ((check << BACKUP_CHECK_SHIFT) | (check >> (32 - BACKUP_CHECK_SHIFT))) ^ stored;
}

// Item bytes as they lie in memory (little-endian fields in record order).
void rankEntryBytes(const RankEntry& e, uint8_t* b) {
  writeLe32(b, e.score);
  // A negative level is stored as two's complement: -3 becomes 0xFFFD, and the cast in
  // rankEntryFromBytes brings it back.
  writeLe16(b + 4, static_cast<uint16_t>(e.level));
  b[6] = e.character;
  b[7] = e.pad;
}

RankEntry rankEntryFromBytes(const uint8_t* b) {
  return {readLe32(b), static_cast<int16_t>(readLe16(b + 4)), b[6], b[7]};
}

// These offsets are the file format and must match those in statsFromBytes; the last field ends at
// CHARACTER_STATS_SIZE.
void statsBytes(const CharacterStats& s, uint8_t* b) {
  writeLe32(b, s.starts);
  writeLe32(b + 4, s.playTimeTotal);
  writeLe16(b + 8, s.playTimeShortest);
  writeLe16(b + 10, s.playTimeLongest);
  writeLe16(b + 12, s.chainBest);
  writeLe16(b + 14, s.trashedBest);
  writeLe32(b + 16, s.hiScore);
  writeLe16(b + 20, static_cast<uint16_t>(s.levelBest));
  writeLe16(b + 22, s.multiplierBest);
  writeLe32(b + 24, s.missed);
  writeLe32(b + 28, s.cleared);
  writeLe32(b + 32, s.highestE);
}

CharacterStats statsFromBytes(const uint8_t* b) {
  CharacterStats s;
  s.starts = readLe32(b);
  s.playTimeTotal = readLe32(b + 4);
  s.playTimeShortest = readLe16(b + 8);
  s.playTimeLongest = readLe16(b + 10);
  s.chainBest = readLe16(b + 12);
  s.trashedBest = readLe16(b + 14);
  s.hiScore = readLe32(b + 16);
  s.levelBest = static_cast<int16_t>(readLe16(b + 20));
  s.multiplierBest = readLe16(b + 22);
  s.missed = readLe32(b + 24);
  s.cleared = readLe32(b + 28);
  s.highestE = readLe32(b + 32);
  return s;
}

// Writes one item last byte first, scrambled, and runs the check value over what was stored.
class ItemWriter {
 public:
  explicit ItemWriter(std::span<uint8_t, BACKUP_FILE_SIZE> out) : out_(out) {}

  // A ranking entry thus starts in the file with its pad byte and ends with the low byte of its
  // score. Nothing checks the bounds here: the records encodeBackupData puts add up to exactly the
  // size of the span.
  void put(const uint8_t* item, uint32_t size, bool counted = true) {
    for (uint32_t i = 0; i < size; ++i) {
      uint8_t stored = TABLES.scramble[item[size - 1 - i]];
      out_[position_++] = stored;
      if (counted) check_ = checkStep(check_, stored);
    }
  }
  uint32_t check() const { return check_; }

 private:
  std::span<uint8_t, BACKUP_FILE_SIZE> out_;
  uint32_t position_ = 0;
  uint32_t check_ = BACKUP_CHECK_START;
};

class ItemReader {
 public:
  explicit ItemReader(std::span<const uint8_t> in) : in_(in) {}

  // False when the bytes end inside the item; item is then left untouched.
  bool take(uint8_t* item, uint32_t size, bool counted = true) {
    // position_ never passes the size, so the subtraction cannot wrap. Testing before the loop
    // also keeps the bytes of a partial item out of the check value.
    if (in_.size() - position_ < size) return false;
    for (uint32_t i = 0; i < size; ++i) {
      uint8_t stored = in_[position_++];
      if (counted) check_ = checkStep(check_, stored);
      item[size - 1 - i] = TABLES.unscramble[stored];
    }
    return true;
  }
  uint32_t check() const { return check_; }

 private:
  std::span<const uint8_t> in_;
  std::size_t position_ = 0;
  uint32_t check_ = BACKUP_CHECK_START;
};

// Rows first..8 move down one; row 9 drops out. The row at first keeps its old pad byte.
void insertRow(std::array<RankEntry, RANKING_ROWS>& rows, int first, uint32_t score,
               int16_t level, uint8_t character) {
  // From the bottom up, so that each row is copied before it is overwritten. With first at 9
  // nothing moves and the last row is replaced.
  for (int row = RANKING_ROWS - 1; row > first; --row) rows[row] = rows[row - 1];
  rows[first].score = score;
  rows[first].level = level;
  rows[first].character = character;
}

int32_t absoluteLevel(int16_t level) { return std::abs(int32_t{level}); }

}  // namespace

void clearBackupData(BackupData& data) {
  for (int row = 0; row < RANKING_ROWS; ++row) {
    // Levels and scores both fall from row to row (3 down to 1, 5000 down to 500), so the same
    // entries are in valid order for either ranking.
    int16_t level = row < 4 ? 3 : row < 8 ? 2 : 1;
    RankEntry entry{static_cast<uint32_t>(5000 - 500 * row), level, FIRST_CHARACTER, 0};
    data.scoreRanking[row] = entry;
    data.levelRanking[row] = entry;
  }
  for (CharacterStats& stats : data.characterStats) {
    stats = CharacterStats{};
    stats.playTimeShortest = 65535;
  }
  // No row of the fresh rankings belongs to a last game.
  data.newScoreRank = -1;
  data.newLevelRank = -1;
}

bool isFactoryRecord(uint32_t score, int16_t level, uint8_t character) {
  BackupData fresh;
  clearBackupData(fresh);
  // One ranking is enough to search, as clearBackupData fills both with the same entries.
  for (const RankEntry& row : fresh.scoreRanking)
    if (row.score == score && row.level == level && row.character == character) return true;
  return false;
}

// Each ranking is searched on its own, so a game can land in different rows: score 600 with level
// 3 on fresh data takes row 9 by score and row 4 by level.
void enterRankings(BackupData& data, uint32_t score, int16_t level, uint8_t character) {
  data.newScoreRank = -1;
  data.newLevelRank = -1;

  int row = 0;
  // Passes every row that is better or equal, so a full tie goes below the older entry. The level
  // keeps its sign here: at equal scores a negative level ranks below a positive one.
  while (row < RANKING_ROWS && (data.scoreRanking[row].score > score ||
                                (data.scoreRanking[row].score == score &&
                                 level <= data.scoreRanking[row].level))) {
    ++row;
  }
  if (row < RANKING_ROWS) {
    insertRow(data.scoreRanking, row, score, level, character);
    data.newScoreRank = row;
  }

  int32_t reached = absoluteLevel(level);
  // The same search with the keys swapped: level without its sign first, then score. A full tie
  // again goes below the older row.
  for (row = 0; row < RANKING_ROWS; ++row) {
    const RankEntry& entry = data.levelRanking[row];
    int32_t rowLevel = absoluteLevel(entry.level);
    if (rowLevel < reached || (rowLevel == reached && entry.score < score)) break;
  }
  if (row < RANKING_ROWS) {
    insertRow(data.levelRanking, row, score, level, character);
    data.newLevelRank = row;
  }
}

void encodeBackupData(const BackupData& data, std::span<uint8_t, BACKUP_FILE_SIZE> out) {
  ItemWriter writer(out);
  uint8_t item[MAX_ITEM_SIZE];
  // The two rankings alternate row by row. 20 entries of 8 bytes, 15 statistics of 36 and 4 check
  // bytes make the 704.
  for (int row = 0; row < RANKING_ROWS; ++row) {
    rankEntryBytes(data.scoreRanking[row], item);
    writer.put(item, RANK_ENTRY_SIZE);
    rankEntryBytes(data.levelRanking[row], item);
    writer.put(item, RANK_ENTRY_SIZE);
  }
  for (const CharacterStats& stats : data.characterStats) {
    statsBytes(stats, item);
    writer.put(item, CHARACTER_STATS_SIZE);
  }
  writeLe32(item, writer.check());
  writer.put(item, BACKUP_CHECK_SIZE, false);
}

int32_t decodeBackupData(std::span<const uint8_t> bytes, BackupData& data, int* itemsDecoded) {
  ItemReader reader(bytes);
  uint8_t item[MAX_ITEM_SIZE];
  int decoded = 0;
  auto finish = [&](int32_t status) {
    if (itemsDecoded) *itemsDecoded = decoded;
    return status;
  };
  // An input of 170 bytes yields 20 entries from its first 160; the 10 left are too few for a
  // statistics record, so the result is -39 with 20 items decoded.
  for (int row = 0; row < RANKING_ROWS; ++row) {
    if (!reader.take(item, RANK_ENTRY_SIZE)) return finish(STATUS_READ_FAILED);
    data.scoreRanking[row] = rankEntryFromBytes(item);
    ++decoded;
    if (!reader.take(item, RANK_ENTRY_SIZE)) return finish(STATUS_READ_FAILED);
    data.levelRanking[row] = rankEntryFromBytes(item);
    ++decoded;
  }
  for (CharacterStats& stats : data.characterStats) {
    if (!reader.take(item, CHARACTER_STATS_SIZE)) return finish(STATUS_READ_FAILED);
    stats = statsFromBytes(item);
    ++decoded;
  }
  uint32_t computed = reader.check();
  if (!reader.take(item, BACKUP_CHECK_SIZE, false)) return finish(STATUS_READ_FAILED);
  return finish(readLe32(item) == computed ? STATUS_OK : STATUS_BAD_PARAMETER);
}

int32_t backupDataPath(std::string& path) {
  return perUserPath(MAKER_FOLDER, BACKUP_FILE_NAME, &path) == 0 ? STATUS_OK : STATUS_FAILED;
}

int32_t loadBackupData(const std::string& path, BackupData& data) {
  FileHandle file = fileOpen(path.c_str(), FILE_READ);
  if (file == INVALID_FILE) return file.status;
  uint8_t bytes[BACKUP_FILE_SIZE];
  uint32_t got = fileRead(file, BACKUP_FILE_SIZE, bytes);
  // A read error is not a short file: what is on the disk may be fine and must not be taken for
  // damage. The items read before it are decoded all the same.
  const bool readFailed = file.status != 0;
  fileClose(file);
  const int32_t status = decodeBackupData(std::span<const uint8_t>(bytes, got), data);
  // The read error outranks the decoding status: a -39 caused by the missing bytes would count as
  // DAMAGED and let a save replace the file, while STATUS_FAILED counts as UNREADABLE.
  return readFailed ? STATUS_FAILED : status;
}

int32_t saveBackupData(const std::string& path, const BackupData& data) {
  std::array<uint8_t, BACKUP_FILE_SIZE> bytes;
  encodeBackupData(data, bytes);
  return replaceFileContents(path, bytes);
}

int32_t loadBackupData(BackupData& data, std::string* message) {
  std::string path;
  int32_t status = backupDataPath(path);
  if (status == STATUS_OK) status = loadBackupData(path, data);
  if (message) *message = path.empty() ? "" : backupLoadMessage(status, path);
  return status;
}

int32_t saveBackupData(const BackupData& data, std::string* message) {
  std::string path;
  int32_t status = backupDataPath(path);
  if (status == STATUS_OK) status = saveBackupData(path, data);
  if (message) *message = path.empty() ? "" : backupSaveMessage(status, path);
  return status;
}

// Any status not named here falls to UNREADABLE, the state that protects the file, for example an
// open refused with EACCES.
BackupFileState backupFileState(int32_t loadStatus) {
  switch (loadStatus) {
    case STATUS_OK:
      return BackupFileState::INTACT;
    case ENOENT:
      return BackupFileState::MISSING;
    case STATUS_READ_FAILED:
    case STATUS_BAD_PARAMETER:
      return BackupFileState::DAMAGED;
    default:
      return BackupFileState::UNREADABLE;
  }
}

// INTACT passes as well, so saves go on after a good load.
bool backupMayBeReplaced(int32_t loadStatus) {
  return backupFileState(loadStatus) != BackupFileState::UNREADABLE;
}

std::span<const char* const> backupLoadNotes(int32_t loadStatus) {
  // Static, because the returned span only points at these arrays and they must outlive the call.
  static constexpr const char* CLEARED[] = {"BACKUP DATA CLEARED."};
  static constexpr const char* KEPT[] = {"BACKUP DATA CLEARED.", "THE FILE CANNOT BE READ.",
                                         "IT IS KEPT, NOT REPLACED."};
  switch (backupFileState(loadStatus)) {
    case BackupFileState::INTACT:
      return {};
    case BackupFileState::UNREADABLE:
      return KEPT;
    default:
      return CLEARED;
  }
}

// A missing file gives no line here, although backupLoadNotes reports cleared data for it.
std::string backupLoadMessage(int32_t loadStatus, const std::string& path) {
  switch (backupFileState(loadStatus)) {
    case BackupFileState::DAMAGED:
      return "zev: backup data " + fileFailureText(path, loadStatus) +
             "; the game starts from fresh rankings and saves over it";
    case BackupFileState::UNREADABLE:
      return "zev: backup data " + fileFailureText(path, loadStatus) +
             "; it is kept as it is, and the records of this run are not saved";
    default:
      return "";
  }
}

std::string backupSaveMessage(int32_t saveStatus, const std::string& path) {
  if (saveStatus == STATUS_OK) return "";
  return "zev: the records could not be saved: " + fileFailureText(path, saveStatus);
}

}  // namespace zev
