#pragma once
// The game's one random generator: the linear congruential generator the C standard gives as
// its example. Start-up seeds it from the calendar; the calibration and the game draw from it and
// each pass reseeds it (the demo with its recorded seed, so that it replays).

#include <cstdint>

namespace zev {

struct Random {
  uint32_t state = 1;
};

inline void seedRandom(Random& random, uint32_t seed) { random.state = seed; }

// Bits 16 to 30 of the next state: 0 to 32767.
inline int32_t randomDraw(Random& random) {
  random.state = random.state * 1103515245u + 12345u;
  return static_cast<int32_t>((random.state >> 16) & 0x7FFF);
}

// A draw shifted right by one bit: 0 to 16383.
inline int32_t halfRandom(Random& random) { return randomDraw(random) >> 1; }

// halfRandom modulo n; for a negative n the remainder is taken modulo -n (0 to -n - 1). Callers
// avoid n = 0; it gives 0 rather than a division by zero.
inline int32_t randomBelow(Random& random, int32_t n) {
  const int32_t h = halfRandom(random);
  if (n == 0) return 0;
  return n > 0 ? h % n : h % -n;
}

}  // namespace zev
