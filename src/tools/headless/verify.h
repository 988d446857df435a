#pragma once
// zevheadless --verify: a replay played again with no window and no sound device as fast as the
// game can go, for the web ranking. One JSON line on stdout says how it went (docs/headless.md):
// the best game that ended in play, the frames played, the replay's rules, the hash of the
// game's state trace and why it stopped, or why the replay was refused.

#include <cstdint>
#include <string>

namespace zev::headless {

constexpr uint64_t DEFAULT_VERIFY_MAX_BYTES = 4u << 20;
constexpr uint64_t DEFAULT_VERIFY_MAX_FRAMES = 5ull * 60 * 60 * 60;  // five hours of play

struct VerifyOptions {
  std::string path;  // "/dev/fd/N" for a descriptor the caller opened
  uint64_t maxBytes = DEFAULT_VERIFY_MAX_BYTES;
  uint64_t maxFrames = DEFAULT_VERIFY_MAX_FRAMES;
  std::string snapshotPath;  // a snapshot of the replay to play it on from, or none
};

// The exit code: 0 with a verdict printed (the replay may still be refused), 2 when the file
// cannot be opened at all.
int runVerifier(const VerifyOptions& options);

}  // namespace zev::headless
