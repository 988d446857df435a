#pragma once
// A run caught between two frames of the game, to be played on from there: the game's state, the
// controls' state from one frame to the next, the frame counters and how far the replay being
// played has come. A replay played from its snapshot gives the very frames it gave the first time
// from there on (the sound does not follow: the effects and the song that were sounding are not
// kept, and the replay holds every answer the sound gave). The file format is described in
// docs/formats/snapshot.md.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/replay_session.h"

namespace zev {

struct Board;
struct Game;
struct GameData;

constexpr uint8_t SNAPSHOT_MAGIC[4] = {'Z', 'S', 'N', 'P'};
constexpr uint16_t SNAPSHOT_VERSION = 1;
constexpr uint64_t SNAPSHOT_MAX_BYTES = 1u << 20;

struct RunSnapshot {
  RulesIdentity rules;      // of the data the run played under
  uint32_t replayCheck = 0;    // of the replay being played (replayCheck below)
  uint32_t replayEntries = 0;  // its entries
  uint32_t replayNext = 0;     // the entries taken
  bool replayEnded = false;    // the replay had run out and live input had taken over
  uint32_t frameCounter = 0;
  uint32_t pausedFrames = 0;
  // The controls' state that carries from one frame to the next (input.h).
  uint32_t previousHeld = 0;
  uint32_t previousRawButtons = 0;
  uint32_t rawButtons = 0;
  int8_t rawX = 0;
  int8_t rawY = 0;
  uint8_t inputMode = 0;
  int32_t playbackIndex = 0;
  std::vector<FinishedGame> finishedGames;
  std::vector<uint8_t> game;  // the game's state (game/game_state_bytes.h)
};

// The CRC-32 of the replay's encoding: which replay a snapshot belongs to.
uint32_t replayCheck(const Replay& replay);

// The run as it stands: between presenting a frame and taking the next frame's controls (the
// pump of a frame's presentation), the game being played.
RunSnapshot takeSnapshot(const Board& board, const Game& game, const RulesIdentity& rules);

// Puts the game and the board where the snapshot was taken, the replay's entries as far as they
// had been taken; the caller goes on with finishFrame and the next step. 0, or the status of the
// game's state (decodeGameState) with nothing changed.
int32_t restoreSnapshot(Board& board, GameData& data, Game& game, const RunSnapshot& snapshot);

std::vector<uint8_t> encodeSnapshot(const RunSnapshot& snapshot);
// 0; STATUS_BAD_FORMAT for bytes that are not a snapshot or hold values no run has;
// STATUS_UNSUPPORTED for a later version; STATUS_READ_FAILED for one cut short;
// STATUS_BAD_PARAMETER when its check value does not match. On failure snapshot is unchanged.
// The game's state inside is checked when it is restored.
int32_t decodeSnapshot(std::span<const uint8_t> bytes, RunSnapshot& snapshot);

// Through a file: saving never leaves a half-written file.
int32_t saveSnapshot(const std::string& path, const RunSnapshot& snapshot);
int32_t loadSnapshot(const std::string& path, RunSnapshot& snapshot);

}  // namespace zev
