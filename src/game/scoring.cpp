// The score: points at the multiplier, the cap, the record, the extra lives, the digits of the
// score field, and the gradual transfer of bonuses into the score.
#include "game/game_parts.h"

namespace zev {
namespace {

constexpr int32_t EXTRA_LIFE_THOUSANDS[] = {5, 50, 500, 5000, 50000};
constexpr int32_t DIGIT_THRESHOLDS[] = {10, 100, 1000, 10000, 100000};

// The amount must not exceed pendingBonus. addScore applies the multiplier, so transferBonus sets
// it to 1 before calling this.
void takeFromPending(Game& g, uint32_t amount) {
  addScore(g, amount);
  g.state.pendingBonus -= amount;
  g.hud.bonusCountdown -= static_cast<int32_t>(amount);
}

}  // namespace

// A cycle of 19 steps of two frames: the first value climbs to 5, the second climbs to 4 and back,
// then the first falls to 1. Without lives it stays at 5 and 0.
Pulse pulse(const Game& g) {
  if (g.state.lives < 1) return {5, 0};
  const int32_t t = static_cast<int32_t>(g.pictureFrame % 38) / 2;
  if (t <= 5) return {t, 0};
  if (t <= 9) return {5, t - 5};
  if (t <= 13) return {5, 13 - t};
  return {19 - t, 0};
}

uint8_t cubeColour(int32_t r, int32_t gr, int32_t b) {
  if (r == 0 && gr == 0 && b == 0) return 0;
  return static_cast<uint8_t>(40 + 36 * r + 6 * gr + b);
}

void addScore(Game& g, uint32_t amount) {
  GameState& s = g.state;
  if (s.demoMode) return;
  const uint64_t sum = uint64_t{s.score} + uint64_t{amount} * static_cast<uint64_t>(s.multiplier);
  s.score = sum > SCORE_CAP ? SCORE_CAP : static_cast<uint32_t>(sum);
  if (s.level > s.highestLevel || s.score > s.topScore) {
    s.highestLevel = s.level;
    s.topScore = s.score;
  }
  CharacterStats* stats = statsOf(g);
  if (stats && s.score > stats->hiScore) stats->hiScore = s.score;
  // Thousands are walked one by one so that a large award skips no threshold: going from 4900 to
  // 54900 gives the lives at 5 and at 50.
  while (static_cast<uint32_t>(s.thousandsReached) < s.score / 1000) {
    ++s.thousandsReached;
    for (int32_t t : EXTRA_LIFE_THOUSANDS) {
      if (s.thousandsReached == t) {
        ++s.lives;
        playJingle(g.audio, SFX_EXTRA_LIFE);
      }
    }
  }
  // With 123 thousands reached, 10 and 100 are passed and the field has 6 digits.
  s.scoreDigits = 4;
  for (int32_t t : DIGIT_THRESHOLDS)
    if (s.thousandsReached >= t) ++s.scoreDigits;
}

void transferBonus(Game& g) {
  GameState& s = g.state;
  HudState& h = g.hud;
  updateJingle(g.audio);
  if (s.pendingBonus == 0) return;
  const int32_t multiplier = s.multiplier;
  s.multiplier = 1;
  if (s.bonusShown != 0 || h.chainShown >= 10) playEffect(g.audio, SFX_BONUS_TICK, 2);
  if (s.bonusShown != h.lastBonusShown) {
    h.bonusCountdown = s.bonusShown == 0 ? 0 : h.bonusCountdown + (s.bonusShown - h.lastBonusShown);
    h.lastBonusShown = s.bonusShown;
  }
  // The amounts are taken in turn from what is left, so 12345 pending drops by 1111 in one call,
  // and under 50 it drops by 1.
  if (s.pendingBonus >= 10000) takeFromPending(g, 1000);
  if (s.pendingBonus >= 500) takeFromPending(g, 100);
  if (s.pendingBonus >= 50) takeFromPending(g, 10);
  if (s.pendingBonus > 0) takeFromPending(g, 1);
  if (h.bonusCountdown < 1) {
    h.bonusCountdown = 0;
    s.bonusShown = 0;
    h.lastBonusShown = 0;
  }
  s.multiplier = multiplier;
}

}  // namespace zev
