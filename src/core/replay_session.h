#pragma once
// Recording a run into a replay, or playing one back, at the points where the program reads the
// world: the raw controls (between reading the devices and updating the controls), the wall
// clock and the sound's answers (around each step of the game). A replay begins where the game
// top's loop begins, after the boot and the calibration, whose timing depends on the machine.

#include <cstddef>
#include <cstdint>

#include "game/replay.h"

namespace zev {

struct Board;
struct Input;

enum class ReplayMode : int32_t { OFF, RECORD, PLAY };

struct ReplaySession {
  ReplayMode mode = ReplayMode::OFF;
  Replay replay;
  std::size_t next = 0;   // PLAY: the entry the next poll takes
  bool began = false;
  bool ended = false;     // PLAY: the file has run out and live input has taken over
};

// Where the record begins: RECORD notes the generator, the frame counter, the settings and the
// service button; PLAY puts the generator and frame counter back. Returns whether the service
// button counts as held.
bool beginReplay(Board& board, bool serviceHeld);
// One poll: RECORD keeps the raw controls just read, PLAY replaces them with the next entry's.
void replayRawInput(ReplaySession& session, Input& input);
// The wall clock a step of the game reads: PLAY gives the recorded one, RECORD keeps the live one.
int64_t replayClock(ReplaySession& session, int64_t live);
// PLAY: the answers the step is to be given; none otherwise.
const AudioAnswers* replayAnswers(const ReplaySession& session);
// RECORD: keeps the answers a step got.
void noteAnswers(ReplaySession& session, const AudioAnswers& answers);

}  // namespace zev
