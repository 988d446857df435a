#pragma once
// Replays kept in a folder instead of the database (--replay-folder), one file per proof named by
// the proof's key, so that several servers can share the folder (a network file system) as they
// share the database. Writes never leave a half-written file.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tools/rankd/ranking_store.h"

namespace zev::rankd {

// SHA-256 of the bytes, as 64 hex digits: how the same replay sent twice is told.
std::string replaySha256(std::span<const uint8_t> bytes);

int32_t writeReplayFile(const std::string& folder, const std::string& key, std::span<const uint8_t> bytes);
int32_t readReplayFile(const std::string& folder, const std::string& key, std::vector<uint8_t>& out);
void removeReplayFile(const std::string& folder, const std::string& key);

// A store's submitProof around its database part (`submit`): the proof gets its key, and with a
// folder the replay is written there before the database names it and removed again when the
// proof was not queued.
int32_t submitWithReplayFile(const std::string& folder, Proof& proof, std::span<const uint8_t> replay,
                             const SubmitOutcome& outcome, const std::function<int32_t()>& submit);

}  // namespace zev::rankd
