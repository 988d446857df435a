/*
 * Turns a song file into a report of lines with error and warning counts. Once the bytes are
 * loaded, a checker lists where every order position leads, follows the moves from position 0 and
 * from the tunes' starts, holds tunes 0, 5 and 9 against the game's rules, and can then play the
 * tunes through the engine to time them. The walks need no engine: one function reads a pattern's
 * events and works out its exit. Paths must be stored before the rules are tested, because the
 * rule for tune 9 reads its path.
 */
#include "tools/data/song_check.h"

#include <cstdio>
#include <map>
#include <set>

#include "common/endian.h"
#include "common/status.h"
#include "music/output/game_music.h"
#include "music/music_driver.h"
#include "platform/system.h"

namespace zev::data {

namespace {

constexpr int32_t TARGET_MASK = 0x0FFFFFFF;
constexpr int32_t TUNES = 14;
constexpr double TIMING_LIMIT_SECONDS = 600.0;

// The row sits above the low 8 bits and the tick within them: 0x0203 reads "row 2:3", 0x0200 just
// "row 2".
std::string where(int32_t tickPosition) {
  std::string s = "row ";
  s += std::to_string(tickPosition >> 8);
  if (tickPosition & 0xFF) {
    s += ':';
    s += std::to_string(tickPosition & 0xFF);
  }
  return s;
}

std::string describe(const PatternExit& e) {
  switch (e.kind) {
    case PatternExit::Jump:
      return "jumps to " + std::to_string(e.target) + " at " + where(e.time);
    case PatternExit::Break:
      return "breaks to " + std::to_string(e.target) + " " + where(e.entry) + " at " + where(e.time);
    case PatternExit::Next:
      return "goes on to " + std::to_string(e.target) + " at " + where(e.time);
    default:
      return "runs out of events at " + where(e.time);
  }
}

struct PatternFacts {
  bool setsSpeed = false, setsTempo = false, setsSongVolume = false, keysOn = false;
};

// Speed, tempo and song volume count when they stand at tick position 0, so a tempo set on row 0,
// tick 1 is not seen. A note counts anywhere in the list, and a null list gives all false.
PatternFacts factsOf(const SongEvent* e) {
  PatternFacts f;
  for (; e != nullptr; e = e->next) {
    if (e->time == 0 && e->code == 0x211) f.setsSpeed = true;
    if (e->time == 0 && e->code == 0x221) f.setsTempo = true;
    if (e->time == 0 && e->code == 0x401) f.setsSongVolume = true;
    if (e->code == 0xA01 && e->parameter != 0) f.keysOn = true;
  }
  return f;
}

// Holds references to the song and the starts, which must outlive it. The report builds up in out_
// and is not cleared, so one object serves one run.
class Checker {
 public:
  Checker(const Song& song, const int32_t* starts, uint32_t tuneCount)
      : song_(song), starts_(starts), tuneCount_(tuneCount) {}

  // The tune loop fills paths_ before tuneRules reads it, and the totals come last so that they
  // include warnings from the timing. A short index is an error but does not stop the run.
  SongCheck run(bool timing) {
    line("song: " + std::to_string(tuneCount_) + " tunes, " + std::to_string(song_.orderLength) +
         " order positions, " + std::to_string(song_.patterns.count) + " patterns");
    if (tuneCount_ < TUNES) error("the index has " + std::to_string(tuneCount_) + " tunes; the game needs 14");
    listPositions();
    walk("order position 0 (boot)", 0);
    for (int32_t n = 0; n < TUNES && n < static_cast<int32_t>(tuneCount_); ++n) tune(n);
    tuneRules();
    if (timing) timeTunes();
    line(std::to_string(out_.errors) + (out_.errors == 1 ? " error, " : " errors, ") +
         std::to_string(out_.warnings) + (out_.warnings == 1 ? " warning" : " warnings"));
    return out_;
  }

 private:
  void line(const std::string& s) { out_.lines.push_back(s); }
  void error(const std::string& s) {
    out_.lines.push_back("error: " + s);
    ++out_.errors;
  }
  void warning(const std::string& s) {
    out_.lines.push_back("warning: " + s);
    ++out_.warnings;
  }

  PatternExit exitAt(int32_t position, int32_t entry) {
    return patternExit(patternAtOrder(song_, position), position, entry);
  }

  void listPositions() {
    for (int32_t p = 0; p < song_.orderLength; ++p) {
      line("  " + std::to_string(p) + ": pattern " + std::to_string(song_.orderList[p]) + ", " +
           describe(exitAt(p, 0)));
    }
  }

  // Follows the moves from a position until they repeat or the song ends. Returns the positions
  // in the order they are played; ends is set when the song can end on the way.
  std::vector<int32_t> walk(const std::string& who, int32_t start, bool* ends = nullptr) {
    std::vector<int32_t> path;
    // The entry belongs to the key because a pattern entered at a later row can leave by another
    // event. Positions are bounded and an entry is 0 or some break's parameter, so a pair must
    // repeat unless the song ends.
    std::map<std::pair<int32_t, int32_t>, std::size_t> seen;  // (position, entry) -> step
    std::vector<bool> timePasses;
    int32_t position = start, entry = 0;
    std::string trail = who + ": " + std::to_string(start);
    for (;;) {
      if (position < 0 || position >= song_.orderLength) {
        error(trail + " -> " + std::to_string(position) + ": past the order list, the song ends");
        if (ends) *ends = true;
        return path;
      }
      auto key = std::make_pair(position, entry);
      auto again = seen.find(key);
      if (again != seen.end()) {
        bool passes = false;
        // Just the steps from the first visit of this pair onward form the loop. With 3, 4, 5 and
        // back to 4, steps 1 and 2 are tested and the lead-in step 0 is not.
        for (std::size_t k = again->second; k < timePasses.size(); ++k) passes = passes || timePasses[k];
        if (!passes) {
          error(trail + ": loops back to " + std::to_string(position) + " without letting time pass");
        } else {
          line(trail + ": loops back to " + std::to_string(position));
        }
        return path;
      }
      seen[key] = path.size();
      path.push_back(position);
      const PatternExit exit = exitAt(position, entry);
      if (exit.kind == PatternExit::RunsOut) {
        error(trail + ": pattern " + std::to_string(song_.orderList[position]) + " " + describe(exit) +
              " without a jump, the song ends");
        if (ends) *ends = true;
        return path;
      }
      // Kept in step with path. A jump at the entry tick itself takes no time; one at tick
      // position 256 of a pattern entered at 0 does.
      timePasses.push_back(exit.time > entry);
      position = exit.target;
      entry = exit.entry;
      trail += " -> " + std::to_string(position);
    }
  }

  void tune(int32_t n) {
    const int32_t start = starts_[n];
    const std::string who = "tune " + std::to_string(n);
    if (start == 0) {
      error(who + " starts at order position 0, which cannot be requested");
      return;
    }
    if (start >= song_.orderLength) {
      error(who + " starts at " + std::to_string(start) + ", outside the order list");
      return;
    }
    paths_[n] = walk(who, start);
    const PatternFacts facts = factsOf(patternAtOrder(song_, start));
    if (!facts.setsSpeed || !facts.setsTempo || !facts.setsSongVolume) {
      warning(who + " does not set " + std::string(!facts.setsSpeed ? "its speed " : "") +
              (!facts.setsTempo ? "its tempo " : "") + (!facts.setsSongVolume ? "the song volume " : "") +
              "at its first tick");
    }
  }

  // Needs all fourteen starts, as it reads those of tunes 0, 5 and 9. Where a pattern would be
  // read, an unusable start is passed over, since tune() has already reported it.
  void tuneRules() {
    if (tuneCount_ < TUNES) return;
    const int32_t silence = starts_[0];
    if (silence > 0 && silence < song_.orderLength) {
      const PatternExit e = exitAt(silence, 0);
      if (e.kind != PatternExit::Jump || e.target != silence) {
        error("tune 0 must stay on its start position: its pattern should jump back to " + std::to_string(silence));
      }
      if (factsOf(patternAtOrder(song_, silence)).keysOn) warning("tune 0 starts notes; it should be silent");
    }
    const int32_t boss = starts_[5];
    if (boss > 0 && boss < song_.orderLength) {
      const PatternExit e = exitAt(boss, 0);
      if (e.target == boss && e.kind != PatternExit::RunsOut) {
        error("tune 5 must end by itself, but it loops on its start position");
      } else if (e.kind == PatternExit::RunsOut || e.target != silence) {
        error("tune 5 must leave its start position for tune 0's start (" + std::to_string(silence) + ")");
      }
    }
    const std::vector<int32_t>& over = paths_[9];
    bool reaches = false;
    // Beginning on tune 0's start does not count as reaching it: the path has to arrive there from
    // another position.
    for (int32_t p : over) reaches = reaches || (p == silence && p != starts_[9]);
    if (starts_[9] > 0 && !reaches) error("tune 9 must end on tune 0's start (" + std::to_string(silence) + ")");
    for (int32_t tested : {0, 5, 9}) {
      std::string others;
      for (int32_t n = 0; n < TUNES; ++n) {
        if (n != tested && starts_[n] == starts_[tested]) others += (others.empty() ? "" : ", ") + std::to_string(n);
      }
      if (!others.empty()) {
        error("tune " + std::to_string(tested) + " shares its start position with tune(s) " + others +
              "; the game tells tunes 0, 5 and 9 apart by their start positions");
      }
    }
  }

  // Plays each tune through the music engine (no channel rendered) to time its start position.
  void timeTunes() {
    MusicDriver* driver = nullptr;
    if (createEngine(&driver, 1, 1024, static_cast<uint32_t>(platform::calendarTime())) != STATUS_OK) {
      warning("the driver could not be started for timing");
      return;
    }
    Song& song = const_cast<Song&>(song_);
    const bool ready = song.ready;
    song.ready = true;
    attachSong(*driver, &song);
    setTuning(*driver, toFixed16(DEFAULT_TUNING));
    setTempoScale(*driver, toFixed16(DEFAULT_TEMPO));
    setFadeStep(*driver, 0);
    setChannelEnabled(*driver, 0, 0);
    std::vector<int16_t> block(2048);
    for (int32_t n = 0; n < TUNES && n < static_cast<int32_t>(tuneCount_); ++n) {
      const int32_t start = starts_[n];
      if (start <= 0 || start >= song_.orderLength) continue;
      // 0xAC440000 is 44100 Hz in 16.16 form: 44100 is 0xAC44.
      openSong(*driver, 16, 1, 0xAC440000u);
      beginPlaying(*driver);
      requestOrder(*driver, start);
      // The loop below runs while orderPosition equals start, so one block is rendered after the
      // request before that is tested; its frames are not counted.
      renderBlock(*driver, block.data(), 1024);
      int64_t frames = 0;
      // 600 s at 44100 Hz is 26,460,000 frames of song time. The count goes up in blocks, so times
      // are multiples of 1024 frames, about 23 ms.
      const int64_t limit = static_cast<int64_t>(TIMING_LIMIT_SECONDS * 44100);
      while (driver->orderPosition == start && !driver->ended && frames < limit) {
        renderBlock(*driver, block.data(), 1024);
        frames += 1024;
      }
      char text[160];
      if (driver->ended) {
        std::snprintf(text, sizeof text, "the song ended after %.2f s", frames / 44100.0);
      } else if (frames >= limit) {
        std::snprintf(text, sizeof text, "still there after %.0f s", TIMING_LIMIT_SECONDS);
      } else {
        std::snprintf(text, sizeof text, "%.2f s, then %d", frames / 44100.0, driver->orderPosition);
      }
      line("tune " + std::to_string(n) + " on its start position " + std::to_string(start) + ": " + text);
    }
    destroyEngine(driver);
    song.ready = ready;
  }

  const Song& song_;
  const int32_t* starts_;
  uint32_t tuneCount_;
  std::map<int32_t, std::vector<int32_t>> paths_;
  SongCheck out_;
};

// At speed 6, 0x0102 is followed by 0x0103, while 0x0105 would give tick 6 and so moves to the
// next row, 0x0200.
int32_t nextTick(int32_t position, int32_t speed) {
  int32_t next = position + 1;
  if ((next & 0xFF) >= speed) next = (position & ~0xFF) + 256;
  return next;
}

}  // namespace

// Walks the events in time order, remembering delayed moves until their tick comes, and returns
// the first move that takes effect. Without one, the result is RunsOut at the tick after the last
// event.
PatternExit patternExit(const SongEvent* e, int32_t position, int32_t entry) {
  struct Pending {
    bool set = false;
    int32_t time = 0, parameter = 0;
  } jump, brk;
  // Speed 6 stands until an event at or after entry sets another, as earlier events are skipped.
  // If no event is left, last stays at entry.
  int32_t speed = 6, last = entry;
  while (e != nullptr && e->time < entry) e = e->next;
  // A delayed move is due once t reaches its time, and reports that time rather than t. When both
  // are due the jump wins, whichever was set first.
  auto fired = [&](int32_t t, PatternExit& out) {
    if (jump.set && t >= jump.time) {
      out = {PatternExit::Jump, jump.parameter & TARGET_MASK, 0, jump.time};
      return true;
    }
    if (brk.set && t >= brk.time) {
      out = {PatternExit::Break, position + 1, brk.parameter & TARGET_MASK, brk.time};
      return true;
    }
    return false;
  };
  PatternExit out;
  for (; e != nullptr; e = e->next) {
    // Tested before the event is handled, as a move due at this tick or earlier leaves before the
    // event can act.
    if (fired(e->time, out)) return out;
    last = e->time;
    switch (e->code) {
      case 0x111:
        return {PatternExit::Jump, e->parameter & TARGET_MASK, 0, e->time};
      case 0x180:
        return {PatternExit::Break, position + 1, e->parameter & TARGET_MASK, e->time};
      case 0x1F0:
        return {PatternExit::Next, position + 1, 0, e->time};
      // Takes effect one row later: set at 0x0100, it is due at 0x0200. A second one replaces the
      // first.
      case 0x119:
        jump = {true, e->time + 256, e->parameter};
        break;
      case 0x188:
        brk = {true, e->time + 256, e->parameter};
        break;
      case 0x211:
        if (e->parameter > 0) speed = e->parameter;
        break;
      default:
        break;
    }
  }
  // A pending move still counts if it is due by the tick after the last event. At speed 6, a last
  // event at 0x0205 gives 0x0300, so a jump set at 0x0200 fires; if that jump is itself the last
  // event, this gives 0x0201 and it does not.
  const int32_t after = nextTick(last, speed);
  if (fired(after, out)) return out;
  return {PatternExit::RunsOut, 0, 0, after};
}

SongCheck checkSongFile(std::span<const uint8_t> bytes, bool timing) {
  SongCheck result;
  Song* song = nullptr;
  int32_t starts[SONG_START_COUNT];
  int32_t status = loadSongBytes(bytes, &song, starts);
  if (status != STATUS_OK) {
    result.lines.push_back("error: the song file does not load (status " + std::to_string(status) + ")");
    result.errors = 1;
    return result;
  }
  const uint32_t tuneCount = readBe32(bytes.data());
  Checker checker(*song, starts, tuneCount);
  result = checker.run(timing);
  // The checker refers to the song, so the song is freed after the run; the report keeps its own
  // strings.
  freeSong(song);
  return result;
}

}  // namespace zev::data
