// Putting an enemy, rock, bonus ship, boss or fortress part on screen: each type's start
// position, speeds, fire window and the delay before the next of its kind.
#include "game/game_parts.h"

namespace zev {
namespace {

struct TypeTable {
  int32_t minimumLevel;
  int32_t colour;
};

constexpr TypeTable TYPES[13] = {{0, 135}, {3, 242},  {11, 211}, {0, 175}, {6, 229}, {4, 146}, {0, 171},
                                 {10, 107}, {5, 227}, {12, 215}, {0, 232}, {9, 242}, {0, 253}};

int32_t atLeast(int32_t v, int32_t floor) { return v < floor ? floor : v; }
int32_t atMost(int32_t v, int32_t ceiling) { return v > ceiling ? ceiling : v; }
int32_t toward(int32_t from, int32_t to, int32_t speed) { return to < from ? -speed : speed; }

struct FortressStart {
  uint8_t glyph;
  uint8_t colour;
  int32_t x, y, vx, vy, drift;
};

constexpr FortressStart FORTRESS[8] = {{193, 255, 105, -30, 0, 12, 0},  {195, 253, -16, 67, 4, 0, -12},
                                       {196, 253, -16, 81, 4, 0, -12},  {197, 253, 105, -44, 0, 4, 0},
                                       {198, 253, 105, 289, 0, -8, 0},  {199, 253, 105, 303, 0, -8, 0},
                                       {200, 253, 226, 67, -4, 0, 12},  {201, 253, 226, 81, -4, 0, 12}};

}  // namespace

int32_t spawnEnemy(Game& g, Pool pool, int32_t index, const Figure& player, int32_t noParallax) {
  Director& d = g.director;
  GameState& st = g.state;
  Entity& entity = poolEntity(g, pool, index);
  EnemyRecord& r = entity.record;
  Figure& s = entity.figure;
  const int32_t type = r.type;
  const int32_t e = effectiveLevel(st);
  const int32_t ee = e < 1 ? 1 : e;  // a divisor

  if (d.formationFirst && type >= 0 && type != TYPE_ESCORT) {
    if (e < TYPES[type].minimumLevel || type == d.lastSpawnedType) return -1;
    d.formationFirst = 0;
    d.lastSpawnedType = type;
  }

  const int32_t field = parallax(g, &player);
  const int32_t targetX = (player.x - (noParallax ? 0 : field)) * 16;
  const int32_t targetY = player.y * 16;
  r.x = (below(g, 212) - field) * 16;
  r.y = -16 * 16;
  r.vx = 0;
  r.vy = 64;
  r.fireMin = r.fireMax = r.fireTimer = 0;
  r.state = 0;
  r.hitPoints = 1;
  r.colour = type >= 0 ? TYPES[type].colour : 255;
  r.glyph = GLYPH_ENEMY;
  r.fireAlways = 0;
  r.bulletSpeed = e / 128 + d.bulletSpeedBonus;
  r.flags = (noParallax ? RECORD_NO_PARALLAX : 0) | RECORD_HIT_FLASH;
  int32_t delay = 4 + below(g, 20);

  switch (type) {
    case 0:
      r.vy = (e % 8) * 8 + 40;
      if (e > 2) {
        r.fireMin = atLeast(120 - 10 * e, 10);
        r.fireMax = atLeast(3000 - 100 * e, 100);
        r.fireTimer = below(g, r.fireMax);
      }
      break;
    case 1: {
      r.glyph = GLYPH_BULLET;
      r.vy = atMost(e / 4 + 96 + (st.hiddenMode ? 16 : 0), 120);
      int32_t t = targetY / r.vy;
      if (t == 0) t = 1;
      r.vx = (below(g, 61) - 30 + targetX - r.x) / t;
      if (r.vx > 40) r.vx = 36 + (half(g) & 7);
      else if (r.vx < -40) r.vx = -36 - (half(g) & 7);
      r.aux[0] = half(g) & 1;
      delay = between(g, 30 / ee + 1, 90 / ee + 15);
      break;
    }
    case 2:
      r.x = 137 * 16;
      r.vy = atMost((e - 11) * 4 + 64, 112);
      delay = atLeast(10 - (e - 11) / 2, 5);
      break;
    case 3:
      r.vx = toward(r.x, targetX, 8);
      r.vy = 24;
      break;
    case 4:
      r.vx = toward(r.x, targetX, 16);
      r.vy = 70;
      break;
    case 5:
      r.vx = toward(r.x, targetX, 16);
      r.vy = 24;
      break;
    case 6: {
      r.vx = toward(r.x, targetX, 16);
      r.vy = 40;
      const int32_t a = e < 11 ? 40 - 4 * e : 0;
      const int32_t b = e < 11 ? 10 - e : 0;
      delay = between(g, b + 5, a + 20);
      break;
    }
    case 7:
      r.vx = r.vy = 0;
      delay = atLeast(between(g, 18 - e / 2, 50 - e), 10);
      r.state = 180 + below(g, 420);
      break;
    case 8:
      r.vy = atMost(below(g, ee) + e / 2 + 40, 64);
      delay = atLeast(between(g, 30 - e / 2, 60 - 2 * e + e / 2), 10);
      break;
    case 9:
      r.vx = toward(r.x, targetX, 16);
      r.vy = 50;
      delay = atLeast(between(g, 40 - e / 2, 80 - e), 10);
      break;
    case 10:
      r.vy = atMost(e + 34 + below(g, e + 1), 80);
      r.fireMin = atLeast(120 - 10 * e, 30);
      r.fireMax = atLeast(3000 - 150 * e, 60);
      r.fireTimer = below(g, r.fireMax);
      delay = atLeast(between(g, 30 - e / 2, 50 - e), 8);
      break;
    case 11: {
      const int32_t sideways = (50 + below(g, 174)) * 16;
      r.x = g.frame & 1 ? targetX + sideways : targetX - sideways;
      r.vy = 64;
      int32_t t = targetY / 64;
      if (t == 0) t = 1;
      r.vx = atMost(atLeast((below(g, 9) - 4 + targetX - r.x) / t, -64), 64);
      break;
    }
    case TYPE_ESCORT:
      r.glyph = 192;
      r.x = (r.aux[0] * (st.calmMode ? 16 : 24) + 117) * 16;
      r.vy = 40;
      r.hitPoints = 4;
      r.aux[2] = ((st.calmMode ? 288 : 93) + r.aux[1] * 20) * 16;   // top of the hover band
      r.aux[3] = ((st.calmMode ? 293 : 100) + r.aux[1] * 20) * 16;  // its bottom
      r.fireAlways = 1;
      r.flags |= RECORD_NO_PARALLAX;
      break;
    case TYPE_ROCK:
      r.y = -20 * 16;
      r.vy = 40;
      r.aux[1] = r.aux[0] == 23 ? -1 : 1;
      r.glyph = GLYPH_ROCK;
      r.hitPoints = 48 + (half(g) & 15);
      delay = 10 + below(g, 30);
      break;
    case TYPE_BONUS_SHIP:
      r.glyph = 191;
      r.y = 288 * 16;
      r.x = ((player.x + 5 < 112 ? 186 : 37) - field - 5) * 16;
      r.vy = -55;
      r.fireAlways = 1;
      r.fireTimer = 65;
      if ((half(g) & 8191) == 0) {
        r.fireTimer = 5;
        r.fireMin = 2;
        r.fireMax = 5;
      }
      break;
    case TYPE_BOSS:
      r.y = -40 * 16;
      r.x = 96 * 16;
      r.vy = 40;
      r.hitPoints = st.shotPower * 10;
      r.aux[2] = 50 * 16;
      r.aux[3] = 56 * 16;
      r.glyph = (st.level + 3) % 12 + 132;
      r.fireAlways = 1;
      r.flags = RECORD_NO_PARALLAX;
      r.bulletSpeed += 1;
      if (e > 28) {
        r.fireMin = 30;
        r.fireMax = 150;
      }
      break;
    case TYPE_FORTRESS: {
      const int32_t part = r.aux[0] & 7;
      const FortressStart& f = FORTRESS[part];
      r.colour = f.colour;
      r.glyph = f.glyph;
      r.flags = RECORD_NO_PARALLAX | RECORD_NO_COUNT;
      r.fireAlways = 1;
      r.bulletSpeed += 1;
      r.aux[1] = 0;  // age
      r.aux[2] = f.drift;
      r.aux[3] = 0;  // the core is hidden
      r.hitPoints = 255;
      r.x = f.x * 16;
      r.y = f.y * 16;
      r.vx = f.vx;
      r.vy = f.vy;
      if (part == 7) d.fortressStay = 500 + below(g, 1300);
      break;
    }
    default:
      break;
  }

  s.glyph = static_cast<uint8_t>(r.glyph);
  s.colour = static_cast<uint8_t>(r.colour);
  s.x = static_cast<int16_t>((r.x >> 4) + (r.flags & RECORD_NO_PARALLAX ? 0 : field));
  s.y = static_cast<int16_t>(r.y >> 4);
  s.shown = true;
  ++d.liveEnemies;
  if (st.hiddenMode) delay = delay * 3 / 4;
  return delay;
}

}  // namespace zev
