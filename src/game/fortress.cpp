// The fortress: eight parts fly in, lock together, the core hides, the wings steer after the
// player and fire, and after its stay it leaves. Damage to one part is damage to all.
#include "game/game_parts.h"

namespace zev {
namespace {

constexpr int32_t CORE = 0;
constexpr uint8_t CORE_GLYPH = 193;
// The core's state: hidden inside the locked fortress, or shown again when the fortress fell.
constexpr int32_t CORE_HIDDEN = 1;
constexpr int32_t CORE_FREED = 2;

void flash(EnemyRecord& r, int32_t frames) {
  r.flags |= RECORD_FLASHING;
  r.effectTimer = frames;
}

bool activePart(const Entity& e) { return e.figure.shown && e.record.type == TYPE_FORTRESS; }

}  // namespace

void updateFortressPart(Game& g, Figure& s, EnemyRecord& r, const Figure& player) {
  const int32_t part = fortressPart(r);
  const int32_t age = ++partAge(r);
  // A core freed by the fall of its fortress flies off. Kept on the schedule, it stopped at 273
  // when it fell late, took 24 hit points and could be destroyed as a fortress of its own, for
  // the fortress's points and core bonus once more.
  if (part == CORE && coreState(r) == CORE_FREED) return;
  const int32_t e = effectiveLevel(g.state);
  if (age == 140) {
    r.vx = r.vy = 0;
  } else if (age == 160) {
    if (part == CORE) {
      r.hitPoints = (255 - r.hitPoints) * 4 + 24;
      r.colour = 220;
    } else {
      if (part == 3) r.vy = 16;
      if (part == 4 || part == 5) r.vy = -32;
      s.colour = 0;
    }
  } else if (age == 161) {
    if (part != CORE) s.colour = 255;
  } else if (age >= 162 && age <= 170) {
    if (part == CORE)
      r.colour = (age - 160) / 2 * 7 + 220;
    else
      r.colour = 253;
  } else if (age == 236) {
    switch (part) {
      case CORE:
        playEffect(g.audio, SFX_FORTRESS, 1, 1);
        r.glyph = 0;
        s.glyph = 0;
        coreState(r) = CORE_HIDDEN;
        break;
      case 1:
      case 2: r.vx = 32; break;
      case 6:
      case 7: r.vx = -32; break;
      default: r.vy = 0; break;
    }
  } else if (age == 273) {
    r.vx = r.vy = 0;
    r.hitPoints = 24;
    if (part == 2 || part == 7) {
      r.fireMin = 60 - 4 * e > 10 ? 60 - 4 * e : 10;
      r.fireMax = 150 - 8 * e > 40 ? 150 - 8 * e : 40;
    }
    if (part == 7) playEffect(g.audio, SFX_FORTRESS, 1);
  } else if (age > 274) {
    if (age <= g.director.fortressStay) {
      const int32_t d = player.x + 1 - s.x + partDrift(r);
      r.vx = d < -4 ? -16 : d < 5 ? 0 : 16;
    } else {
      r.vx = 0;
      r.vy = -32;
      if (part == g.director.fortressEnder) endFortress(g, 1);
    }
  }
  const bool blanking = part != CORE && (age == 160 || age == 161);
  if (!blanking && !(r.flags & RECORD_FLASHING)) s.colour = static_cast<uint8_t>(r.colour);
}

void fortressDamage(Game& g, int32_t index, int32_t n, bool shotOnCore) {
  GameState& st = g.state;
  EnemyRecord& hit = g.enemies[index].record;
  hit.hitPoints = hit.hitPoints - n < 0 ? 0 : hit.hitPoints - n;
  const int32_t h = hit.hitPoints;
  for (int32_t i = 0; i < ENEMY_COUNT; ++i) {
    if (!activePart(g.enemies[i])) continue;
    Figure& s = g.enemies[i].figure;
    EnemyRecord& r = g.enemies[i].record;
    if (s.glyph == GLYPH_EXPLOSION) continue;
    if (h < 1) {
      if (fortressPart(r) == CORE && coreState(r) == CORE_HIDDEN) {
        coreState(r) = CORE_FREED;
        r.glyph = CORE_GLYPH;
        s.glyph = CORE_GLYPH;
        flash(r, 256);
        r.vx = 0;
        r.vy = -96;
        r.hitPoints = 255;
      } else {
        explode(s, r, 16);
      }
    } else {
      flash(r, 12);
      if (i != index) r.hitPoints = r.hitPoints - n < 0 ? 0 : r.hitPoints - n;
    }
  }
  if (h < 1) {
    addScore(g, 200);
    if (shotOnCore) {
      const int32_t bonus = (st.shotPower == 1 ? 50000 : 10000) * st.multiplier;
      st.bonusShown = bonus;
      st.pendingBonus += static_cast<uint32_t>(bonus);
    }
    endFortress(g, 0);
  }
}

}  // namespace zev
