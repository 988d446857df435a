/*
 * One state feeds the draws here, so the seed and the order of calls fix the whole sequence.
 */
#include "game/random.h"

namespace zev {
namespace {
uint32_t state = 1;
}

void seedRandom(uint32_t seed) { state = seed; }
uint32_t randomState() { return state; }

int32_t randomDraw() {
  state = state * 1103515245u + 12345u;
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

int32_t halfRandom() { return randomDraw() >> 1; }

int32_t randomBelow(int32_t n) {
  // Drawn before n is tested, so a zero n still advances the state.
  int32_t h = halfRandom();
  if (n == 0) return 0;  // no caller asks; never divide by zero
  return n > 0 ? h % n : h % -n;
}

}  // namespace zev
