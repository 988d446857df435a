#pragma once
// Replays: everything a run of the game read from outside, one entry per presented frame, so
// that the run can be played back identically: the raw controls, the wall clock the game reads
// when a pass seeds its generator, and the answers the game got from the sound (see
// game_audio.h). The file format is described in docs/formats/replay.md.
//
// A replay names the rules it was played under (the program's version and the check values of
// the data that decide play), so that a verifier can refuse one made under other rules, and holds
// the backup data in force when it began, whose rankings unlock characters. It begins where the
// game top's loop begins (a whole run, zevgame --record) or on the title, the frame before the
// fire that starts a credit (the replays the game keeps of every credit).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/backup_data.h"
#include "game/credit_start.h"
#include "game/game_audio.h"

namespace zev {

constexpr uint8_t REPLAY_MAGIC[4] = {'Z', 'R', 'P', 'L'};
constexpr uint16_t REPLAY_VERSION = 2;
constexpr uint32_t REPLAY_V1_HEADER_SIZE = 328;
constexpr uint32_t REPLAY_RULES_SIZE = 64;
constexpr uint32_t REPLAY_HEADER_SIZE = REPLAY_V1_HEADER_SIZE + REPLAY_RULES_SIZE + 12 + BACKUP_FILE_SIZE + CREDIT_START_SIZE;
constexpr uint32_t REPLAY_SETTINGS_SIZE = 288;
constexpr uint32_t RULES_VERSION_SIZE = 32;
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

// What decides play besides the program: the data files and the demo recording, each by its size
// and CRC-32, and the program's version.
struct RulesCheck {
  uint32_t size = 0;
  uint32_t crc = 0;
  bool operator==(const RulesCheck&) const = default;
};

struct RulesIdentity {
  std::array<char, RULES_VERSION_SIZE> version = {};  // NUL-padded
  RulesCheck archive;   // zev.dat
  RulesCheck stageMap;  // zev.map
  RulesCheck song;      // zev.ixm
  RulesCheck demo;      // the demo recording built into the program
  bool operator==(const RulesIdentity&) const = default;
};

void setRulesVersion(RulesIdentity& rules, const char* version);
// The identity's REPLAY_RULES_SIZE bytes, as a replay's header and a snapshot hold them.
void encodeRules(const RulesIdentity& rules, uint8_t* out);
RulesIdentity decodeRules(const uint8_t* in);
// "1.0.0; zev.dat 108522 bytes, CRC 1a2b3c4d; ..."
std::string rulesText(const RulesIdentity& rules);

enum class ReplayStart : uint8_t {
  GAME_TOP = 0,    // where the game top's loop begins, after the boot and the calibration
  TITLE_FIRE = 1,  // on the title, the frame before the fire of a credit (see credit_start.h)
};

// How the recorded run's best game ended, as the recorder saw it: a guide for finding a replay
// by its record. A verifier plays the replay again and takes the record from that.
struct ReplayRecord {
  bool ended = false;   // a game ended in it
  bool ranked = false;  // that game entered a ranking
  uint32_t score = 0;
  int16_t level = 0;    // negated for a game played in hidden mode
  uint8_t character = 0;
  bool operator==(const ReplayRecord&) const = default;
};

struct Replay {
  uint16_t version = REPLAY_VERSION;  // as read; encodeReplay always writes the current one
  bool hasRules = false;  // older replays name no rules and hold no backup data
  RulesIdentity rules;
  ReplayRecord record;
  ReplayStart start = ReplayStart::GAME_TOP;
  BackupData backup = {};  // in force when the record began (hasRules)
  CreditStart credit;      // TITLE_FIRE only
  uint32_t randomState = 0;   // the generator when the record began
  uint32_t frameCounter = 0;  // the presented frames before the first entry
  uint32_t flags = 0;
  std::array<uint8_t, REPLAY_SETTINGS_SIZE> settings = {};  // the settings record in force
  std::vector<ReplayFrame> frames;
};

std::vector<uint8_t> encodeReplay(const Replay& replay);
// Older versions are read as they were. 0; STATUS_BAD_FORMAT for a file that is not a replay
// (wrong magic) or is damaged inside; STATUS_UNSUPPORTED for a later version;
// STATUS_READ_FAILED for one that ends early;
// STATUS_BAD_PARAMETER when its check value does not match. On failure replay is unchanged.
int32_t decodeReplay(std::span<const uint8_t> bytes, Replay& replay);

// The same through a file: saving never leaves a half-written file; loading refuses what is not
// a regular file or is larger than a replay can be.
int32_t saveReplay(const std::string& path, const Replay& replay);
int32_t loadReplay(const std::string& path, Replay& replay);

// What a failed load means, in words for the player.
const char* replayStatusText(int32_t status);

}  // namespace zev
