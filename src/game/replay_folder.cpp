/*
 * Builds the names of kept replays from how their game ended, lists a folder by that naming, and
 * searches and prunes the files found. The date and time stand first in a name at a fixed width of
 * 15 characters, so sorting names sorts by age; the search and the pruning both rest on that
 * order. A new replay is written before the folder is listed for pruning, so it counts toward the
 * limit itself. The search opens a file for its header after the name has matched.
 */
#include "game/replay_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/status.h"
#include "files/file_layer.h"
#include "files/per_user_path.h"

namespace zev {
namespace {

constexpr const char* EXTENSION = ".zrp";
constexpr const char* RANKED_MARK = "_ranked";

bool isDigits(const std::string& s, std::size_t from, std::size_t count) {
  if (s.size() < from + count) return false;
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// "YYYYMMDD-HHMMSS_" and ".zrp": one of ours.
bool ourName(const std::string& name) {
  return isDigits(name, 0, 8) && name.size() > 16 && name[8] == '-' && isDigits(name, 9, 6) && name[15] == '_' &&
         endsWith(name, EXTENSION);
}

// What a write cut short by a kill left: ".<name>.zrp.save-XXXXXX" (file_layer.h); its replay's name.
std::string leftoverOf(const std::string& name) {
  constexpr std::size_t MARK = 12;  // ".save-XXXXXX"
  if (name.size() <= MARK + 1 || name[0] != '.' || name.compare(name.size() - MARK, 6, ".save-") != 0) return "";
  // Drops the leading dot and the 12-character mark; ourName then refuses what is left unless it
  // has the date and the ending.
  const std::string replay = name.substr(1, name.size() - MARK - 1);
  return ourName(replay) ? replay : "";
}

}  // namespace

int32_t replayFolder(std::string& out) {
  std::string maker;
  if (perUserPath(MAKER_FOLDER, REPLAY_FOLDER_NAME, &maker) != 0) return STATUS_FAILED;
  // The path ends in a separator and REPLAY_FOLDER_NAME; cutting both leaves the parent that
  // ensureFolder needs.
  const std::string base = maker.substr(0, maker.size() - std::strlen(REPLAY_FOLDER_NAME) - 1);
  return ensureFolder(base, REPLAY_FOLDER_NAME, &out);
}

std::string replayFileName(const ReplayRecord& record, int64_t time, int32_t copy) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const int32_t level = record.level < 0 ? -int32_t{record.level} : record.level;
  char name[128];
  // Score 123456 at level -7, ranked, gives "_1234560pts_stage07_hidden_ranked" after the stamp.
  // The score is widened before the multiplication because ten times a large one would not fit 32
  // bits.
  std::snprintf(name, sizeof name, "%s_%llupts_stage%02d%s%s", stamp,
                static_cast<unsigned long long>(uint64_t{record.score} * 10), static_cast<int>(level),
                record.level < 0 ? "_hidden" : "", record.ranked ? RANKED_MARK : "");
  std::string out = name;
  if (copy > 1) {
    out += '_';
    out += std::to_string(copy);
  }
  out += EXTENSION;
  return out;
}

std::vector<KeptReplay> keptReplays(const std::string& folder) {
  std::vector<KeptReplay> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!ourName(name) || !entry.is_regular_file(error)) continue;
    out.push_back({name, name.find(RANKED_MARK) != std::string::npos});
  }
  std::sort(out.begin(), out.end(), [](const KeptReplay& a, const KeptReplay& b) { return a.name < b.name; });
  return out;
}

std::string findReplayOf(const std::string& folder, uint32_t score, int16_t level, uint8_t character) {
  ReplayRecord wanted;
  wanted.ended = true;
  wanted.score = score;
  wanted.level = level;
  wanted.character = character;
  // The name says the score, the stage and the mode; only those files are read.
  const std::string prefix = replayFileName(wanted, 0).substr(15);
  // The date made from time 0 was cut away with its 15 characters; without the extension too, the
  // stem also matches names that go on with "_ranked" or a copy number.
  const std::string stem = prefix.substr(0, prefix.size() - std::strlen(EXTENSION));
  std::vector<KeptReplay> kept = keptReplays(folder);
  // Ranked replays go to the back with the date order kept inside both groups, so the backward
  // walk meets the newest ranked one first and the unranked ones last.
  std::stable_sort(kept.begin(), kept.end(), [](const KeptReplay& a, const KeptReplay& b) { return a.ranked < b.ranked; });
  for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
    if (k->name.compare(15, stem.size(), stem) != 0) continue;
    // Without this test a search for stage 10 would also take "stage100".
    const char next = k->name[15 + stem.size()];
    if (next != '_' && next != '.') continue;
    Replay replay;
    if (loadReplay(folder + "/" + k->name, replay) != STATUS_OK) continue;
    const ReplayRecord& r = replay.record;
    // The character is not in the name, and a plain stem also matches a "_hidden" name, so the
    // header decides.
    if (r.ended && r.score == score && r.level == level && r.character == character) return k->name;
  }
  return "";
}

int32_t keepCreditReplay(const std::string& folder, const Replay& replay, int64_t time, std::string* fileName,
                         int32_t keep) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::string name = replayFileName(replay.record, time);
  // Two credits that end in the same second with the same record keep both.
  for (int32_t n = 2; std::filesystem::exists(folder + "/" + name, error) && n < 100; ++n)
    name = replayFileName(replay.record, time, n);
  const int32_t status = replaceFileContents(folder + "/" + name, encodeReplay(replay));
  if (fileName) *fileName = name;

  std::vector<KeptReplay> kept = keptReplays(folder);
  int32_t unranked = static_cast<int32_t>(std::count_if(kept.begin(), kept.end(), [](const KeptReplay& k) { return !k.ranked; }));
  for (const KeptReplay& k : kept) {
    // Names run from oldest to newest: with 22 unranked and keep 20, the two oldest go. The count
    // drops even when a removal fails, so no newer replay is deleted in its place.
    if (unranked <= keep) break;
    if (k.ranked) continue;
    std::filesystem::remove(folder + "/" + k.name, error);
    --unranked;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string left = leftoverOf(entry.path().filename().string());
    if (!left.empty()) removeStaleTemporaries(folder + "/" + left);
  }
  return status;
}

}  // namespace zev
