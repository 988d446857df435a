/*
 * Feeds recorded controls, clock times and sound answers back into a run, or gathers them from a
 * live one, with one ReplayFrame for each poll. replayRawInput opens the frame, and replayClock
 * and noteAnswers then work on that same frame, so the poll has to come before them. A single
 * credit is caught in three steps: noteFrameMade prepares its start, the next poll fills the
 * pending frame, and noteStep joins the two once the fire has led off the title.
 */
#include "core/replay_session.h"

#include "core/board.h"
#include "files/settings.h"
#include "game/game.h"
#include "game/game_data.h"
#include "input/input.h"

namespace zev {
namespace {

// The frame of the latest poll. In playback `next` already stands one past it, hence next - 1.
// There is none before the first poll, with the mode OFF, or after playback has ended.
ReplayFrame* current(ReplaySession& s) {
  if (s.mode == ReplayMode::RECORD) return s.replay.frames.empty() ? nullptr : &s.replay.frames.back();
  if (s.mode == ReplayMode::PLAY && !s.ended && s.next > 0) return &s.replay.frames[s.next - 1];
  return nullptr;
}

// The frame a credit's recorder is filling: the one being recorded, or the one that may begin it.
ReplayFrame* creditFrame(ReplaySession& s) {
  // While no credit is active the pending frame takes the clock and the answers, so they are
  // already in place if this very step turns out to begin a credit.
  CreditRecorder& c = s.credits;
  if (!c.on) return nullptr;
  return c.active ? &c.replay.frames.back() : &c.pending;
}

// One device or none gives 0 pads, three devices give 2. The mask keeps the number within its
// eight bits, clear of the other flags.
uint32_t padFlags(const Board& board) {
  const int32_t pads = board.input.deviceCount > 1 ? board.input.deviceCount - 1 : 0;
  return static_cast<uint32_t>(pads & 0xFF) << REPLAY_PADS_SHIFT;
}

// The header every recording shares: the generator, the frame counter, the settings, the rules
// and the backup data in force.
void beginHeader(Replay& r, const Board& board, const GameData& data, ReplayStart start) {
  r.hasRules = true;
  r.rules = board.replay.rules;
  r.record = ReplayRecord{};
  r.start = start;
  r.backup = data.backupData;
  r.randomState = board.random.state;
  // Paused frames are taken out, so a counter of 1000 with 40 paused is kept as 960. Playback
  // matches this by starting with pausedFrames at 0.
  r.frameCounter = board.frameCounter - board.pausedFrames;
  r.flags = padFlags(board);
  encodeSettings(board.settings, r.settings.data());
  r.frames.clear();
}

// Ranks above in the score ranking, as enterRankings places a game.
bool ranksAbove(const ReplayRecord& a, const ReplayRecord& b) {
  // A game that has not ended never ranks above another. Equal score and level give false, so the
  // earlier record stays.
  if (!b.ended) return a.ended;
  return a.ended && (a.score > b.score || (a.score == b.score && a.level > b.level));
}

}  // namespace

bool beginReplay(Board& board, GameData& data, bool serviceHeld) {
  ReplaySession& s = board.replay;
  s.began = true;
  if (s.mode == ReplayMode::RECORD) {
    beginHeader(s.replay, board, data, ReplayStart::GAME_TOP);
    s.replay.flags |= serviceHeld ? REPLAY_SERVICE_HELD : 0;
    return serviceHeld;
  }
  if (s.mode == ReplayMode::PLAY) {
    const Replay& r = s.replay;
    board.random.state = r.randomState;
    board.frameCounter = r.frameCounter;
    board.pausedFrames = 0;
    if (r.hasRules) {
      data.backupData = r.backup;
      // noteStep takes a rank of 0 or more as a ranked game, so ranks left from before the
      // recording must not be carried in.
      data.backupData.newScoreRank = data.backupData.newLevelRank = -1;
    }
    if (r.start == ReplayStart::TITLE_FIRE) {
      board.input.previousHeld = r.credit.previousHeld;
      board.input.previousRawButtons = r.credit.previousRawButtons;
    }
    s.next = 0;
    // An empty replay is over at once, which leaves the first poll to the live controls.
    s.ended = r.frames.empty();
    return (r.flags & REPLAY_SERVICE_HELD) != 0;
  }
  return serviceHeld;
}

bool replayResumesSnapshot(const ReplaySession& s) { return s.mode == ReplayMode::PLAY && s.resumeFrom; }

bool replayStartsOnTitle(const ReplaySession& s) {
  return s.mode == ReplayMode::PLAY && s.replay.start == ReplayStart::TITLE_FIRE && !s.resumed;
}

void replayRawInput(ReplaySession& s, Input& input) {
  // Polls made before beginReplay neither add an entry nor use one up.
  if (!s.began) return;
  ReplayFrame f;
  // Only the direction is kept: a raw value of -700 becomes -1.
  f.stickX = static_cast<int8_t>(input.rawX < 0 ? -1 : input.rawX > 0 ? 1 : 0);
  f.stickY = static_cast<int8_t>(input.rawY < 0 ? -1 : input.rawY > 0 ? 1 : 0);
  f.buttons = static_cast<uint8_t>(input.rawButtons);
  CreditRecorder& c = s.credits;
  if (c.on && c.active) {
    // The previous time is carried over in case no clock is read in this frame. back() is valid
    // because noteStep gives an active credit its first frame.
    f.clockSeconds = c.replay.frames.back().clockSeconds;
    // A credit that reaches the limit is dropped whole, while the recording of the run below
    // merely stops growing.
    if (c.replay.frames.size() < REPLAY_MAX_FRAMES)
      c.replay.frames.push_back(f);
    else
      dropCredit(s);
  } else if (c.on) {
    c.pending = f;
  }
  if (s.mode == ReplayMode::RECORD) {
    f.clockSeconds = s.replay.frames.empty() ? 0 : s.replay.frames.back().clockSeconds;
    if (s.replay.frames.size() < REPLAY_MAX_FRAMES) s.replay.frames.push_back(f);
  } else if (s.mode == ReplayMode::PLAY && !s.ended) {
    if (s.next >= s.replay.frames.size()) {
      s.ended = true;  // the game goes on with live input
      return;
    }
    const ReplayFrame& recorded = s.replay.frames[s.next++];
    input.rawX = recorded.stickX;
    input.rawY = recorded.stickY;
    input.rawButtons = recorded.buttons;
  }
}

int64_t replayClock(ReplaySession& s, int64_t live) {
  int64_t clock = live;
  if (ReplayFrame* f = current(s)) {
    if (s.mode == ReplayMode::PLAY)
      clock = f->clockSeconds;
    else
      f->clockSeconds = live;
  }
  // The credit keeps the time the game is given, which in playback is the recorded one and not the
  // live one.
  if (ReplayFrame* f = creditFrame(s)) f->clockSeconds = clock;
  return clock;
}

// The result points into the replay's own frames, so it is good only while that vector is left
// unchanged.
const AudioAnswers* replayAnswers(const ReplaySession& s) {
  if (s.mode != ReplayMode::PLAY || s.ended || s.next == 0) return nullptr;
  return &s.replay.frames[s.next - 1].answers;
}

void noteAnswers(ReplaySession& s, const AudioAnswers& answers) {
  if (ReplayFrame* f = creditFrame(s)) f->answers = answers;
  if (s.mode != ReplayMode::RECORD) return;
  if (ReplayFrame* f = current(s)) f->answers = answers;
}

void noteFrameMade(Board& board, const GameData& data, const Game& game) {
  CreditRecorder& c = board.replay.credits;
  // Cleared first, so that a start taken on an earlier title frame cannot be used after a frame
  // that is not on the title.
  c.startTaken = false;
  if (!c.on || c.active || !onTitle(game)) return;
  beginHeader(c.start, board, data, ReplayStart::TITLE_FIRE);
  c.start.credit = captureCreditStart(game);
  c.start.credit.previousHeld = static_cast<uint8_t>(board.input.previousHeld);
  c.start.credit.previousRawButtons = static_cast<uint8_t>(board.input.previousRawButtons);
  c.startTaken = true;
}

void noteStep(Board& board, const GameData& data, const Game& game, const GameStep& step) {
  ReplaySession& s = board.replay;
  CreditRecorder& c = s.credits;
  // The fire took the title on to the character select, not to the demo.
  if (c.on && !c.active && c.startTaken && game.flow.screen == Screen::PREPARE && !game.state.demoMode) {
    // The credit opens with exactly one frame, the pending one, whose poll held the fire that left
    // the title. Later polls append to it.
    c.replay = std::move(c.start);
    c.replay.frames.assign(1, c.pending);
    c.active = true;
  }
  c.startTaken = false;
  if (step.saveBackup) {
    const GameState& g = game.state;
    ReplayRecord record;
    record.ended = true;
    record.ranked = data.backupData.newScoreRank >= 0 || data.backupData.newLevelRank >= 0;
    record.score = g.score;
    // Level 120 in hidden mode is kept as -120.
    record.level = static_cast<int16_t>(g.hiddenMode ? -g.level : g.level);
    record.character = static_cast<uint8_t>(g.character);
    s.finishedGames.push_back({record, s.next});
    if (s.mode == ReplayMode::RECORD && ranksAbove(record, s.replay.record)) s.replay.record = record;
    if (c.active) {
      c.replay.record = record;
      // There is room for one finished credit, so it has to be collected before the next one ends.
      // The moved-from replay is then replaced by a fresh one.
      c.finished = std::move(c.replay);
      c.replay = Replay{};
      c.active = false;
    }
  }
  // Done after the save above, so a step that both ends the game and leaves still keeps its
  // finished credit.
  if (step.leave) dropCredit(s);
}

void dropCredit(ReplaySession& s) {
  s.credits.active = false;
  s.credits.startTaken = false;
  s.credits.replay = Replay{};
}

}  // namespace zev
