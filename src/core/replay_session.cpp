/*
 * Keeps a recording or playback in step with the polls of the controls. Polls are ignored until
 * beginReplay has run; from then on each replayRawInput call adds or takes one entry. The clock
 * and answer functions work on the entry of the latest poll, so they belong between that poll and
 * the next.
 */
#include "core/replay_session.h"

#include "core/board.h"
#include "files/settings.h"
#include "input/input.h"

namespace zev {
namespace {

// In playback next already points past the entry taken, hence next - 1. Null means no poll yet,
// replay off or playback over.
ReplayFrame* current(ReplaySession& s) {
  if (s.mode == ReplayMode::RECORD) return s.replay.frames.empty() ? nullptr : &s.replay.frames.back();
  if (s.mode == ReplayMode::PLAY && !s.ended && s.next > 0) return &s.replay.frames[s.next - 1];
  return nullptr;
}

}  // namespace

bool beginReplay(Board& board, bool serviceHeld) {
  ReplaySession& s = board.replay;
  s.began = true;
  if (s.mode == ReplayMode::RECORD) {
    s.replay.randomState = board.random.state;
    s.replay.frameCounter = board.frameCounter;
    const int32_t pads = board.input.deviceCount > 1 ? board.input.deviceCount - 1 : 0;
    // The first device is not counted as a pad: 3 devices are noted as 2, kept to one byte.
    s.replay.flags = (serviceHeld ? REPLAY_SERVICE_HELD : 0) | (static_cast<uint32_t>(pads & 0xFF) << REPLAY_PADS_SHIFT);
    encodeSettings(board.settings, s.replay.settings.data());
    s.replay.frames.clear();
    return serviceHeld;
  }
  if (s.mode == ReplayMode::PLAY) {
    // The recorded settings are not applied here; only the generator and the counter are put back.
    board.random.state = s.replay.randomState;
    board.frameCounter = s.replay.frameCounter;
    s.next = 0;
    s.ended = s.replay.frames.empty();
    return (s.replay.flags & REPLAY_SERVICE_HELD) != 0;
  }
  return serviceHeld;
}

void replayRawInput(ReplaySession& s, Input& input) {
  if (!s.began) return;
  if (s.mode == ReplayMode::RECORD) {
    ReplayFrame f;
    f.stickX = static_cast<int8_t>(input.rawX < 0 ? -1 : input.rawX > 0 ? 1 : 0);
    f.stickY = static_cast<int8_t>(input.rawY < 0 ? -1 : input.rawY > 0 ? 1 : 0);
    f.buttons = static_cast<uint8_t>(input.rawButtons);
    // Carries the previous time forward, so an entry whose poll no step follows still holds a
    // usable clock; replayClock overwrites it otherwise.
    f.clockSeconds = s.replay.frames.empty() ? 0 : s.replay.frames.back().clockSeconds;
    if (s.replay.frames.size() < REPLAY_MAX_FRAMES) s.replay.frames.push_back(f);
  } else if (s.mode == ReplayMode::PLAY && !s.ended) {
    // The end shows only on the poll after the last entry: with 2 entries, the third poll leaves
    // the live controls in place.
    if (s.next >= s.replay.frames.size()) {
      s.ended = true;  // the game goes on with live input
      return;
    }
    const ReplayFrame& f = s.replay.frames[s.next++];
    input.rawX = f.stickX;
    input.rawY = f.stickY;
    input.rawButtons = f.buttons;
  }
}

int64_t replayClock(ReplaySession& s, int64_t live) {
  ReplayFrame* f = current(s);
  if (!f) return live;
  if (s.mode == ReplayMode::PLAY) return f->clockSeconds;
  f->clockSeconds = live;
  return live;
}

const AudioAnswers* replayAnswers(const ReplaySession& s) {
  if (s.mode != ReplayMode::PLAY || s.ended || s.next == 0) return nullptr;
  return &s.replay.frames[s.next - 1].answers;
}

void noteAnswers(ReplaySession& s, const AudioAnswers& answers) {
  if (s.mode != ReplayMode::RECORD) return;
  if (ReplayFrame* f = current(s)) f->answers = answers;
}

}  // namespace zev
