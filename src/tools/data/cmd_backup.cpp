// zevdata backup dump: the rankings and statistics of a backup data file as text. A damaged file
// is reported, and whatever could be read is shown all the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/status.h"
#include "files/file_layer.h"
#include "game/backup_data.h"
#include "game/ranking_password.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

// Decodes a backup file and prints its records as text, using the number of decoded records to
// decide which rows are shown and which are marked as not read. The dump reads the file, decodes
// it, prints both rankings and the statistics to stdout, and only then reports damage on stderr
// and through the exit code. Records are counted in file order: the rows of the two rankings taken
// in turn, then one statistics record per character. This constant is their total.
constexpr int RECORD_COUNT = 2 * RANKING_ROWS + CHARACTER_COUNT;

int usage() {
  std::fprintf(stderr, "usage: zevdata backup dump FILE\n");
  return 2;
}

// Hours are not wrapped into days. For 3725 seconds the parts are 3725 / 3600 = 1, 62 % 60 = 2 and
// 3725 % 60 = 5, giving "1h02m05s".
std::string playTime(uint32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%uh%02um%02us", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

void printRanking(const char* title, const std::array<RankEntry, RANKING_ROWS>& rows,
                  int rowsRead) {
  std::printf("%s\n  row       score        shown   level  hidden  character\n", title);
  for (int row = 0; row < RANKING_ROWS; ++row) {
    const RankEntry& e = rows[row];
    // Rows past the decoded count hold no data from the file, so they are marked instead of being
    // printed as zeros.
    if (row >= rowsRead) {
      std::printf("  %3d  (not read)\n", row);
      continue;
    }
    // The sign of the level carries the hidden flag: -12 prints as level 12 with "yes". The shown
    // score is ten times the stored one and is computed in 64 bits, since a large 32-bit score
    // times ten would overflow.
    std::printf("  %3d  %10u  %11llu  %6d  %-6s  %3d %s", row, e.score,
                static_cast<unsigned long long>(e.score) * 10, std::abs(int{e.level}),
                e.level < 0 ? "yes" : "no", e.character, characterName(e.character).c_str());
    if (e.pad != 0) std::printf("  (pad %d)", e.pad);
    std::printf("\n");
  }
}

void printStats(int index, const CharacterStats& s) {
  // The index counts from 0 within the statistics array; adding FIRST_CHARACTER gives the
  // character number that the rankings store.
  std::printf("character %d %s\n", FIRST_CHARACTER + index,
              characterName(static_cast<uint8_t>(FIRST_CHARACTER + index)).c_str());
  std::printf("  starts            %u\n", s.starts);
  std::printf("  playTimeTotal     %u (%s)\n", s.playTimeTotal, playTime(s.playTimeTotal).c_str());
  // 65535 marks that no game was finished. As a time it would read 18h12m15s, so it gets a text of
  // its own.
  if (s.playTimeShortest == 65535) {
    std::printf("  playTimeShortest  65535 (no finished game)\n");
  } else {
    std::printf("  playTimeShortest  %u (%s)\n", s.playTimeShortest,
                playTime(s.playTimeShortest).c_str());
  }
  std::printf("  playTimeLongest   %u (%s)\n", s.playTimeLongest,
              playTime(s.playTimeLongest).c_str());
  std::printf("  chainBest         %u\n", s.chainBest);
  std::printf("  trashedBest       %u\n", s.trashedBest);
  std::printf("  hiScore           %u (shown as %llu)\n", s.hiScore,
              static_cast<unsigned long long>(s.hiScore) * 10);
  std::printf("  levelBest         %d\n", s.levelBest);
  std::printf("  multiplierBest    %u\n", s.multiplierBest);
  std::printf("  missed            %u\n", s.missed);
  std::printf("  cleared           %u\n", s.cleared);
  std::printf("  highestE          %u\n", s.highestE);
}

int dump(const std::string& path) {
  std::vector<uint8_t> bytes;
  // One byte more than the format tells a longer file from an exact one.
  int32_t status = readWholeFile(path, bytes, BACKUP_FILE_SIZE + 1);
  if (status != STATUS_OK) {
    std::fprintf(stderr, "zevdata: %s: %s\n", path.c_str(),
                 status > 0 ? fileStatusReason(status) : "read failed");
    return 1;
  }
  BackupData data{};
  int items = 0;
  // The status is kept while everything readable is printed and is judged afterwards. The item
  // count says how many records were decoded before a short file ended.
  status = decodeBackupData(bytes, data, &items);

  // Score and level rows alternate in the file, score first, so an odd count leaves one more score
  // row. If the data stops after 5 ranking records, (5 + 1) / 2 = 3 score rows and 5 / 2 = 2 level
  // rows were read.
  int scoreRows = items >= 2 * RANKING_ROWS ? RANKING_ROWS : (items + 1) / 2;
  int levelRows = items >= 2 * RANKING_ROWS ? RANKING_ROWS : items / 2;
  // Statistics start after both rankings are complete, so a smaller count leaves none of them
  // read.
  int statsRead = items > 2 * RANKING_ROWS ? items - 2 * RANKING_ROWS : 0;
  printRanking("score ranking", data.scoreRanking, scoreRows);
  printRanking("level ranking", data.levelRanking, levelRows);
  std::printf("statistics\n");
  for (int i = 0; i < CHARACTER_COUNT; ++i) {
    if (i < statsRead) {
      printStats(i, data.characterStats[i]);
    } else {
      std::printf("character %d (not read)\n", FIRST_CHARACTER + i);
    }
  }

  // Extra bytes bring a note but do not change the exit code by themselves.
  if (bytes.size() > BACKUP_FILE_SIZE) {
    std::fprintf(stderr, "zevdata: %s: longer than %u bytes; the rest is not part of the data\n",
                 path.c_str(), BACKUP_FILE_SIZE);
  }
  if (status == STATUS_READ_FAILED) {
    // A short file with all records decoded has lost just its check value. Otherwise the count is
    // that of the whole records, and the cut one is the next: with 7 decoded, the message names
    // record 8.
    if (items == RECORD_COUNT) {
      std::fprintf(stderr, "zevdata: %s: damaged: %zu of %u bytes, the check value is cut off\n",
                   path.c_str(), bytes.size(), BACKUP_FILE_SIZE);
    } else {
      std::fprintf(stderr,
                   "zevdata: %s: damaged: %zu of %u bytes, the file ends inside record %d of %d; "
                   "the records before it are shown\n",
                   path.c_str(), bytes.size(), BACKUP_FILE_SIZE, items + 1, RECORD_COUNT);
    }
    return 1;
  }
  if (status != STATUS_OK) {
    std::fprintf(stderr,
                 "zevdata: %s: damaged: the check value does not match the records (the game "
                 "would clear this data); the records are shown as stored\n",
                 path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int backupCommand(const Args& args) {
  if (args.size() != 2 || args[0] != "dump") return usage();
  return dump(args[1]);
}

}  // namespace zev::data
