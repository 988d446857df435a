#pragma once
// The replays the game keeps of its credits, in the per-user folder's "replays": one file per
// credit that reached its game's end, named by the date and time it ended, the score (as shown)
// and the stage, e.g. "20250501-213000_1234560pts_stage07_ranked.zrp". Every replay whose game
// entered a ranking is kept (its name says so); of the others, the newest 20. Keeping a replay
// never disturbs play: a failure is said once on stderr and play goes on.

#include <cstdint>
#include <string>
#include <vector>

#include "game/replay.h"

namespace zev {

constexpr const char* REPLAY_FOLDER_NAME = "replays";
constexpr int32_t KEPT_UNRANKED_REPLAYS = 20;

// The per-user replays folder, made when missing. 0 or -1.
int32_t replayFolder(std::string& out);

// The name of a credit's replay that ended at time (seconds since 1970, local time in the name);
// a second one of the same second and record is "..._2.zrp", and so on.
std::string replayFileName(const ReplayRecord& record, int64_t time, int32_t copy = 1);

struct KeptReplay {
  std::string name;
  bool ranked = false;
};
// The replays of this naming in folder, oldest first (their names sort by date).
std::vector<KeptReplay> keptReplays(const std::string& folder);

// The newest replay in folder whose game ended with this record (a ranked one before others), by
// its name and then its header; "" when there is none.
std::string findReplayOf(const std::string& folder, uint32_t score, int16_t level, uint8_t character);

// Writes the replay into folder (made when missing) and removes unranked replays beyond the
// newest `keep`. 0, or the status of the write; fileName receives the name written.
int32_t keepCreditReplay(const std::string& folder, const Replay& replay, int64_t time, std::string* fileName = nullptr,
                         int32_t keep = KEPT_UNRANKED_REPLAYS);

}  // namespace zev
