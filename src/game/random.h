#pragma once
// The game's one random generator: the linear congruential generator the C standard gives as
// its example. The calibration and the game draw from it; the demo reseeds it to replay.

#include <cstdint>

namespace zev {

void seedRandom(uint32_t seed);
uint32_t randomState();
// Bits 16 to 30 of the next state: 0 to 32767.
int32_t randomDraw();
// A draw shifted right by one bit: 0 to 16383.
int32_t halfRandom();
// halfRandom modulo n; for a negative n the remainder is taken modulo -n. Callers avoid n = 0.
int32_t randomBelow(int32_t n);

}  // namespace zev
