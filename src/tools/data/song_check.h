#pragma once
// Walks the order list of a song file the way the sequencer will: where each order position
// leaves to, where each tune starts and goes, and the rules the game relies on (fourteen tunes,
// a silent tune 0 that stays on its position, tune 5 returning to tune 0's start, tune 9 ending
// there, no path that lets the song end, no loop in which no time passes).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "music/song.h"

namespace zev::data {

struct PatternExit {
  enum Kind { Jump, Break, Next, RunsOut } kind = RunsOut;
  int32_t target = 0;  // order position that follows
  int32_t entry = 0;   // tick position it starts at
  int32_t time = 0;    // tick position of the move
};

// Where a pattern entered at tick position entry (at order position `position`) leaves to.
PatternExit patternExit(const SongEvent* first, int32_t position, int32_t entry);

struct SongCheck {
  std::vector<std::string> lines;  // the report, in order
  int32_t errors = 0;
  int32_t warnings = 0;
};

// Checks a whole song file. timing runs each tune through the driver to measure how long it
// stays on its start position.
SongCheck checkSongFile(std::span<const uint8_t> bytes, bool timing = true);

}  // namespace zev::data
