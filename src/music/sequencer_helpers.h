#pragma once
// Small arithmetic shared by the sequencer, its events and the modulation. Song data may hold any
// 32-bit values, so every sum saturates instead of overflowing.

#include <cstdint>
#include <limits>

namespace zev {

struct MusicDriver;

inline int32_t saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline int32_t clampValue(int32_t v, int32_t low, int32_t high) {
  return v < low ? low : v > high ? high : v;
}

// Moves value toward target by step without passing it.
inline int32_t moveToward(int32_t value, int32_t target, int32_t step) {
  if (value > target) {
    int64_t v = int64_t{value} - step;
    return v < target ? target : saturate(v);
  }
  if (value < target) {
    int64_t v = int64_t{value} + step;
    return v > target ? target : saturate(v);
  }
  return value;
}

// A slide mode with bit 1 set makes one step only.
inline void singleStepRule(int32_t& mode) {
  if (mode & 2) mode = 0;
}

// The pattern of the current order position becomes patternStart; past the order list the song
// ends and the position goes back to 0.
void lookUpPattern(MusicDriver& driver);

}  // namespace zev
