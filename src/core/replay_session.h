#pragma once
// Recording a run into a replay, or playing one back, at the points where the program reads the
// world: the raw controls (between reading the devices and updating the controls), the wall
// clock and the sound's answers (around each step of the game). A replay of the whole run begins
// where the game top's loop begins, after the boot and the calibration, whose timing depends on
// the machine. Besides, every credit can be recorded on its own, from the title's fire to the
// game's end (credit_start.h says what such a replay starts from).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/replay.h"

namespace zev {

struct Board;
struct Game;
struct RunSnapshot;
struct GameData;
struct GameStep;
struct Input;

enum class ReplayMode : int32_t { OFF, RECORD, PLAY };

// The replays of single credits, recorded beside whatever the session does.
struct CreditRecorder {
  bool on = false;
  std::string folder;        // where they are kept; empty: the per-user replays folder
  bool failureSaid = false;  // a failed write is said once
  bool active = false;      // a credit is being recorded into `replay`
  bool startTaken = false;  // `start` holds the title of the frame just made
  Replay replay;
  Replay start;             // what a credit that begins with the next frame starts from
  ReplayFrame pending;      // the controls of the frame just polled
  std::optional<Replay> finished;  // a credit that has reached its game's end, to be kept
};

// A game that ended in play (never the demo's) during the run.
struct FinishedGame {
  ReplayRecord record;
  std::size_t frames = 0;  // PLAY: the replay's entries taken up to its end
};

struct ReplaySession {
  ReplayMode mode = ReplayMode::OFF;
  Replay replay;
  std::size_t next = 0;   // PLAY: the entry the next poll takes
  bool began = false;
  bool ended = false;     // PLAY: the file has run out and live input has taken over
  bool resumed = false;   // PLAY: a credit's replay has been put on its title
  // PLAY: where the replay is to be played on from, until the game has been put there.
  std::shared_ptr<const RunSnapshot> resumeFrom;
  RulesIdentity rules;    // this program's, named by what it records
  CreditRecorder credits;
  std::vector<FinishedGame> finishedGames;
};

// Where the record begins: RECORD notes the generator, the frame counter, the settings, the
// backup data and the service button; PLAY puts the generator, the frame counter, the backup
// data and the controls' last buttons back. Returns whether the service button counts as held.
bool beginReplay(Board& board, GameData& data, bool serviceHeld);
// PLAY of a credit's replay: the game is to begin on its title, not with the notice.
bool replayStartsOnTitle(const ReplaySession& session);
// PLAY from a snapshot: the game is to begin where it was taken, not with the notice.
bool replayResumesSnapshot(const ReplaySession& session);
// One poll: RECORD keeps the raw controls just read, PLAY replaces them with the next entry's.
void replayRawInput(ReplaySession& session, Input& input);
// The wall clock a step of the game reads: PLAY gives the recorded one, RECORD keeps the live one.
int64_t replayClock(ReplaySession& session, int64_t live);
// PLAY: the answers the step is to be given; none otherwise.
const AudioAnswers* replayAnswers(const ReplaySession& session);
// RECORD: keeps the answers a step got.
void noteAnswers(ReplaySession& session, const AudioAnswers& answers);
// After each step of the game: a credit begins, a game ends (noted, and a credit's replay is
// finished), the player leaves for the service menu (a credit is dropped).
void noteStep(Board& board, const GameData& data, const Game& game, const GameStep& step);
// After a frame is made, before it is presented: the start of a credit that the next frame's
// fire would begin.
void noteFrameMade(Board& board, const GameData& data, const Game& game);
// The game stops being played (the service menu, quitting): a credit under way is dropped.
void dropCredit(ReplaySession& session);

}  // namespace zev
