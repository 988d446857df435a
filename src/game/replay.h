#pragma once
// Replays: everything a run of the game read from outside, one entry per presented frame, so
// that the run can be played back identically: the raw controls, the wall clock the game reads
// when a pass seeds its generator, and the answers the game got from the sound (see
// game_audio.h). The file format is described in docs/formats/replay.md.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/game_audio.h"

namespace zev {

constexpr uint8_t REPLAY_MAGIC[4] = {'Z', 'R', 'P', 'L'};
constexpr uint16_t REPLAY_VERSION = 1;
constexpr uint32_t REPLAY_HEADER_SIZE = 328;
constexpr uint32_t REPLAY_SETTINGS_SIZE = 288;
constexpr uint32_t REPLAY_MAX_FRAMES = 1u << 24;  // about 77 hours
constexpr uint64_t REPLAY_MAX_BYTES = 64u << 20;

constexpr uint32_t REPLAY_SERVICE_HELD = 1;  // the service button was held when the record began
// Bits 8 to 15 of the flags: the game pads attached when the record began (the boot shows them).
constexpr uint32_t REPLAY_PADS_SHIFT = 8;

struct ReplayFrame {
  int8_t stickX = 0;         // -1, 0, +1
  int8_t stickY = 0;
  uint8_t buttons = 0;       // raw buttons 0 to 7
  int64_t clockSeconds = 0;  // the wall clock at this frame
  AudioAnswers answers;      // what the frame's questions to the sound were answered
};

struct Replay {
  uint32_t randomState = 0;   // the generator when the record began
  uint32_t frameCounter = 0;  // the presented frames before the first entry
  uint32_t flags = 0;
  std::array<uint8_t, REPLAY_SETTINGS_SIZE> settings = {};  // the settings record in force
  std::vector<ReplayFrame> frames;
};

std::vector<uint8_t> encodeReplay(const Replay& replay);
// 0; STATUS_BAD_FORMAT for a file that is not a replay (wrong magic) or is damaged inside;
// STATUS_UNSUPPORTED for a later version; STATUS_READ_FAILED for one that ends early;
// STATUS_BAD_PARAMETER when its check value does not match. On failure replay is unchanged.
int32_t decodeReplay(std::span<const uint8_t> bytes, Replay& replay);

// The same through a file: saving never leaves a half-written file; loading refuses what is not
// a regular file or is larger than a replay can be.
int32_t saveReplay(const std::string& path, const Replay& replay);
int32_t loadReplay(const std::string& path, Replay& replay);

// What a failed load means, in words for the player.
const char* replayStatusText(int32_t status);

}  // namespace zev
