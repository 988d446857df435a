#pragma once
// The game's persistent memory: two top-ten rankings and one statistics record per character,
// kept in the file "zev.ee" in the per-user data folder. The game loads it at boot and saves it
// after every finished game; zevrank reads it to make the ranking password.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zev {

constexpr int RANKING_ROWS = 10;
constexpr int CHARACTER_COUNT = 15;
constexpr uint8_t FIRST_CHARACTER = 202;  // glyph code of character 0; the last is 216

constexpr uint32_t RANK_ENTRY_SIZE = 8;
constexpr uint32_t CHARACTER_STATS_SIZE = 36;
constexpr uint32_t BACKUP_CHECK_SIZE = 4;
constexpr uint32_t BACKUP_FILE_SIZE =
    2 * RANKING_ROWS * RANK_ENTRY_SIZE + CHARACTER_COUNT * CHARACTER_STATS_SIZE + BACKUP_CHECK_SIZE;
static_assert(BACKUP_FILE_SIZE == 704);

struct RankEntry {
  uint32_t score;     // score units, displayed with one extra trailing 0
  int16_t level;      // stage reached, negated for a game played in hidden mode
  uint8_t character;  // glyph code, 202 to 216
  uint8_t pad;        // 0 after a clear; insertion leaves it as it was in the row

  bool operator==(const RankEntry&) const = default;
};

struct CharacterStats {
  uint32_t starts;
  uint32_t playTimeTotal;      // seconds of finished games
  uint16_t playTimeShortest;   // seconds; 65535 until the first finished game
  uint16_t playTimeLongest;
  uint16_t chainBest;
  uint16_t trashedBest;
  uint32_t hiScore;
  int16_t levelBest;
  uint16_t multiplierBest;
  uint32_t missed;
  uint32_t cleared;
  uint32_t highestE;

  bool operator==(const CharacterStats&) const = default;
};

struct BackupData {
  std::array<RankEntry, RANKING_ROWS> scoreRanking;  // best first, by score
  std::array<RankEntry, RANKING_ROWS> levelRanking;  // best first, by absolute level
  std::array<CharacterStats, CHARACTER_COUNT> characterStats;  // index = glyph - 202
  // Rows the last game entered, for the title screen; -1 when none. Not stored in the file.
  int32_t newScoreRank = -1;
  int32_t newLevelRank = -1;

  bool operator==(const BackupData&) const = default;
};

// The fresh rankings (50000 down to 5000 points) and zeroed statistics.
void clearBackupData(BackupData& data);

// Whether a record is one of the rows clearBackupData writes (score, level and character): the
// fresh rankings' record, which no player made.
bool isFactoryRecord(uint32_t score, int16_t level, uint8_t character);

// Enters a finished game (level negated in hidden mode) into both rankings where it belongs and
// sets newScoreRank and newLevelRank to the rows it took, -1 where it took none.
void enterRankings(BackupData& data, uint32_t score, int16_t level, uint8_t character);

// The file's 704 bytes: scrambled items and the check value.
void encodeBackupData(const BackupData& data, std::span<uint8_t, BACKUP_FILE_SIZE> out);

// Decodes items from the start of bytes into data, one after the other, so that the items read
// before a failure have replaced the data. 0; -39 when the bytes end inside an item (the items
// before stay decoded); -50 when the check value does not match. Extra bytes are ignored.
// itemsDecoded (when given) receives the number of the 35 records decoded.
int32_t decodeBackupData(std::span<const uint8_t> bytes, BackupData& data,
                         int* itemsDecoded = nullptr);

// The default path: "zev.ee" in the per-user data folder. 0 or -1.
int32_t backupDataPath(std::string& path);

// Loads the file at path: 0; the open's system error number (ENOENT: there is no file; EISDIR or
// FILE_NOT_REGULAR: something else stands there); -1 when a read fails; -39 for a file that ends
// early; -50 for a check value mismatch. Like decodeBackupData, whatever was read before a
// failure has replaced the data; the caller clears it after a failure.
int32_t loadBackupData(const std::string& path, BackupData& data);
// Saves the 704 bytes to path without ever leaving a half-written file: they are written beside
// it and renamed over it. 0, a system error number, or -1.
int32_t saveBackupData(const std::string& path, const BackupData& data);

// The same for the default path; a path that cannot be built gives -1. message, when given,
// receives one line for stderr saying what a failure means ("" when there is nothing to say; a
// per-user folder that cannot be had has already said so itself).
int32_t loadBackupData(BackupData& data, std::string* message = nullptr);
int32_t saveBackupData(const BackupData& data, std::string* message = nullptr);

// What the status of a load says about the file on disk.
enum class BackupFileState {
  INTACT,      // read and checked
  MISSING,     // not there yet
  DAMAGED,     // read in full, but too short or with a wrong check value
  UNREADABLE,  // there but not readable: permissions, a read error, not a regular file
};
BackupFileState backupFileState(int32_t loadStatus);

// Whether a save may put new data in place of the file a load found. Only a missing file or one
// that was read and found damaged may be replaced; a file that could not be read may hold good
// records and is left alone (saves are then skipped).
bool backupMayBeReplaced(int32_t loadStatus);

// The lines the boot screen shows after the error line of a failed load (at most 26 characters,
// the base font's letters); none after a good load.
std::span<const char* const> backupLoadNotes(int32_t loadStatus);

// One line for stderr about a load or a save of the file at path; "" when there is nothing to say.
std::string backupLoadMessage(int32_t loadStatus, const std::string& path);
std::string backupSaveMessage(int32_t saveStatus, const std::string& path);

}  // namespace zev
