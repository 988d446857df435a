#pragma once
// What a verifier run proves: the replay's best game, played again by the game's own code, must
// have ended in play with exactly the record the password carries (the same password comes out
// of it). Everything else refuses the proof, with a reason the proof's page puts in words.

#include <cstdint>
#include <string>

#include "tools/rankd/entry_checks.h"
#include "tools/rankd/ranking_store.h"
#include "tools/rankd/verifier_process.h"

namespace zev::rankd {

// The reasons, as the database keeps them.
namespace reason {
constexpr const char* MISMATCH = "mismatch";          // the replay's game ends with another record
constexpr const char* NO_GAME = "no-game";            // no game ended in play (a demo, a credit cut off)
constexpr const char* TOO_LONG = "too-long";          // the frame limit came first
constexpr const char* OTHER_RULES = "other-rules";    // another version of the game or its data
constexpr const char* NO_RULES = "no-rules";          // made before replays named their rules
constexpr const char* NOT_A_REPLAY = "not-a-replay";
constexpr const char* DAMAGED = "damaged";            // cut short, changed, or of a later version
constexpr const char* TOO_LARGE = "too-large";
constexpr const char* CPU_TIME = "cpu-time";
constexpr const char* MEMORY = "memory";
constexpr const char* WALL_CLOCK = "wall-clock";
constexpr const char* VERIFIER_FAILED = "verifier-failed";  // it crashed or said nothing usable
}  // namespace reason

// The answer to a proof of `password` from one run of the verifier. STOPPED runs are not judged
// (the caller gives the proof back to the queue).
ProofAnswer judgeProof(const CheckedPassword& password, const VerifierRun& run);

// Runs the verifier once on a replay of no rules at all, which it can only refuse as of other
// rules than its own: true with its rules in words, or false with what went wrong (it does not
// start, it cannot read the game's data).
bool probeVerifier(const VerifierSettings& settings, std::string& rulesOrProblem);

}  // namespace zev::rankd
