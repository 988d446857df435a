// Putting an enemy, rock, bonus ship, boss or fortress part on screen: each kind's start
// position, speeds, fire window and the delay before the next of its kind.
#include "game/game_parts.h"

namespace zev {
namespace {

// Turns a record holding just a type and its aux inputs into a live enemy. spawnEnemy may refuse
// the first member of a formation; otherwise it sets common defaults, lets the type's case
// override them, then copies the result to the sprite and makes it visible. Positions and speeds
// are kept in sixteenths of a pixel, and the parallax shift is added when the sprite is placed.
// The return value is the delay before the next spawn, or -1 for a refusal, which leaves record
// and sprite as they were.
struct TypeTable {
  int32_t minimumLevel;
  int32_t colour;
};

// By type, the escort last.
constexpr TypeTable TYPES[FORMATION_TYPES + 1] = {{0, 135},  {3, 242}, {11, 211}, {0, 175}, {6, 229},
                                                  {4, 146},  {0, 171}, {10, 107}, {5, 227}, {12, 215},
                                                  {0, 232},  {9, 242}, {0, 253}};

int32_t atLeast(int32_t v, int32_t floor) { return v < floor ? floor : v; }
int32_t atMost(int32_t v, int32_t ceiling) { return v > ceiling ? ceiling : v; }
// When both positions are equal the result is the positive speed, so it is never zero for a
// nonzero speed.
int32_t toward(int32_t from, int32_t to, int32_t speed) { return to < from ? -speed : speed; }

struct FortressStart {
  uint8_t glyph;
  uint8_t colour;
  int32_t x, y, vx, vy, drift;
};

// Start positions are in pixels and speeds in sixteenths per frame. Parts 0 and 3 come down from
// the top, 4 and 5 up from below, 1 and 2 from the left, 6 and 7 from the right.
constexpr FortressStart FORTRESS[8] = {{193, 255, 105, -30, 0, 12, 0},  {195, 253, -16, 67, 4, 0, -12},
                                       {196, 253, -16, 81, 4, 0, -12},  {197, 253, 105, -44, 0, 4, 0},
                                       {198, 253, 105, 289, 0, -8, 0},  {199, 253, 105, 303, 0, -8, 0},
                                       {200, 253, 226, 67, -4, 0, 12},  {201, 253, 226, 81, -4, 0, 12}};

// A spawn as each kind's start sees it: the record with the defaults set, and the delay before
// the next spawn of its kind, which the kind may change.
struct Launch {
  Game& g;
  EnemyRecord& r;
  const Figure& player;
  int32_t e;   // the effective level
  int32_t ee;  // the same, at least 1, as a divisor
  int32_t field;  // the parallax offset
  int32_t targetX, targetY;  // where the player is, in the record's units
  int32_t delay;

  // Sideways toward the player's x at speed, falling at fall.
  void aim(int32_t speed, int32_t fall) {
    r.vx = toward(r.x, targetX, speed);
    r.vy = fall;
  }
};

void faller(Launch& k) {
  EnemyRecord& r = k.r;
  const int32_t e = k.e;
  r.vy = (e % 8) * 8 + 40;
  if (e > 2) {
    r.fireMin = atLeast(120 - 10 * e, 10);
    r.fireMax = atLeast(3000 - 100 * e, 100);
    r.fireTimer = below(k.g, r.fireMax);
  }
}

// Aimed at where the player is, give or take 30, with a sideways speed of at most about 40.
void diver(Launch& k) {
  EnemyRecord& r = k.r;
  const int32_t e = k.e;
  r.glyph = GLYPH_BULLET;
  r.vy = atMost(e / 4 + 96 + (k.g.state.hiddenMode ? 16 : 0), 120);
  int32_t t = k.targetY / r.vy;
  if (t == 0) t = 1;
  r.vx = (below(k.g, 61) - 30 + k.targetX - r.x) / t;
  if (r.vx > 40) r.vx = 36 + (half(k.g) & 7);
  else if (r.vx < -40) r.vx = -36 - (half(k.g) & 7);
  flickerPhase(r) = half(k.g) & 1;
  k.delay = between(k.g, 30 / k.ee + 1, 90 / k.ee + 15);
}

void column(Launch& k) {
  EnemyRecord& r = k.r;
  r.x = 137 * 16;
  r.vy = atMost((k.e - 11) * 4 + 64, 112);
  k.delay = atLeast(10 - (k.e - 11) / 2, 5);
}

void swerver(Launch& k) { k.aim(8, 24); }
void dodger(Launch& k) { k.aim(16, 70); }
void climber(Launch& k) { k.aim(16, 24); }

void darter(Launch& k) {
  k.aim(16, 40);
  const int32_t a = k.e < 11 ? 40 - 4 * k.e : 0;
  const int32_t b = k.e < 11 ? 10 - k.e : 0;
  k.delay = between(k.g, b + 5, a + 20);
}

// Starts at rest; its state is the number of frames it homes.
void homer(Launch& k) {
  EnemyRecord& r = k.r;
  r.vx = r.vy = 0;
  k.delay = atLeast(between(k.g, 18 - k.e / 2, 50 - k.e), 10);
  r.state = 180 + below(k.g, 420);
}

void sweeper(Launch& k) {
  const int32_t e = k.e;
  k.r.vy = atMost(below(k.g, k.ee) + e / 2 + 40, 64);
  k.delay = atLeast(between(k.g, 30 - e / 2, 60 - 2 * e + e / 2), 10);
}

void gunner(Launch& k) {
  k.aim(16, 50);
  k.delay = atLeast(between(k.g, 40 - k.e / 2, 80 - k.e), 10);
}

void swayer(Launch& k) {
  EnemyRecord& r = k.r;
  const int32_t e = k.e;
  r.vy = atMost(e + 34 + below(k.g, e + 1), 80);
  r.fireMin = atLeast(120 - 10 * e, 30);
  r.fireMax = atLeast(3000 - 150 * e, 60);
  r.fireTimer = below(k.g, r.fireMax);
  k.delay = atLeast(between(k.g, 30 - e / 2, 50 - e), 8);
}

// From 50 to 223 pixels to a side of the player (the right on odd frames), aimed at it.
void flanker(Launch& k) {
  EnemyRecord& r = k.r;
  const int32_t sideways = (50 + below(k.g, 174)) * 16;
  r.x = k.g.frame & 1 ? k.targetX + sideways : k.targetX - sideways;
  r.vy = 64;
  int32_t t = k.targetY / 64;
  if (t == 0) t = 1;
  r.vx = atMost(atLeast((below(k.g, 9) - 4 + k.targetX - r.x) / t, -64), 64);
}

// Its column and row (set by the director) place it and its hover band; in calm mode the band lies
// past the bottom of the screen, so the escorts fall through and are gone.
void escort(Launch& k) {
  EnemyRecord& r = k.r;
  const bool calm = k.g.state.calmMode != 0;
  r.glyph = 192;
  r.x = (escortColumn(r) * (calm ? 16 : 24) + 117) * 16;
  r.vy = 40;
  r.hitPoints = 4;
  bandTop(r) = ((calm ? 288 : 93) + escortRow(r) * 20) * 16;
  bandBottom(r) = ((calm ? 293 : 100) + escortRow(r) * 20) * 16;
  r.fireAlways = 1;
  r.flags |= RECORD_NO_PARALLAX;
}

// Its colour phase (set by the director) runs down from 23, up from anything else.
void rock(Launch& k) {
  EnemyRecord& r = k.r;
  r.y = -20 * 16;
  r.vy = 40;
  colourStep(r) = colourPhase(r) == 23 ? -1 : 1;
  r.glyph = GLYPH_ROCK;
  r.hitPoints = 48 + (half(k.g) & 15);
  k.delay = 10 + below(k.g, 30);
}

// Climbs from the bottom on the side away from the player; one in 8192 fires items rapidly.
void bonusShip(Launch& k) {
  EnemyRecord& r = k.r;
  r.glyph = 191;
  r.y = 288 * 16;
  r.x = ((k.player.x + 5 < 112 ? 186 : 37) - k.field - 5) * 16;
  r.vy = -55;
  r.fireAlways = 1;
  r.fireTimer = 65;
  if ((half(k.g) & 8191) == 0) {
    r.fireTimer = 5;
    r.fireMin = 2;
    r.fireMax = 5;
  }
}

// Its glyph goes round the twelve bosses by stage; it takes ten hits per shot of the player's
// volley, and past level 28 it fires on a window of its own.
void boss(Launch& k) {
  EnemyRecord& r = k.r;
  const GameState& st = k.g.state;
  r.y = -40 * 16;
  r.x = 96 * 16;
  r.vy = 40;
  r.hitPoints = st.shotPower * 10;
  bandTop(r) = 50 * 16;
  bandBottom(r) = 56 * 16;
  r.glyph = (st.level + 3) % 12 + 132;
  r.fireAlways = 1;
  r.flags = RECORD_NO_PARALLAX;
  r.bulletSpeed += 1;
  if (k.e > 28) {
    r.fireMin = 30;
    r.fireMax = 150;
  }
}

void fortressPartStart(Launch& k) {
  EnemyRecord& r = k.r;
  const int32_t part = fortressPart(r) & 7;
  const FortressStart& f = FORTRESS[part];
  r.colour = f.colour;
  r.glyph = f.glyph;
  r.flags = RECORD_NO_PARALLAX | RECORD_NO_COUNT;
  r.fireAlways = 1;
  r.bulletSpeed += 1;
  partAge(r) = 0;
  partDrift(r) = f.drift;
  coreState(r) = 0;
  r.hitPoints = 255;
  r.x = f.x * 16;
  r.y = f.y * 16;
  r.vx = f.vx;
  r.vy = f.vy;
  if (part == 7) k.g.director.fortressStay = 500 + below(k.g, 1300);
}

void launch(Launch& k) {
  switch (k.r.type) {
    case TYPE_FALLER: faller(k); break;
    case TYPE_DIVER: diver(k); break;
    case TYPE_COLUMN: column(k); break;
    case TYPE_SWERVER: swerver(k); break;
    case TYPE_DODGER: dodger(k); break;
    case TYPE_CLIMBER: climber(k); break;
    case TYPE_DARTER: darter(k); break;
    case TYPE_HOMER: homer(k); break;
    case TYPE_SWEEPER: sweeper(k); break;
    case TYPE_GUNNER: gunner(k); break;
    case TYPE_SWAYER: swayer(k); break;
    case TYPE_FLANKER: flanker(k); break;
    case TYPE_ESCORT: escort(k); break;
    case TYPE_ROCK: rock(k); break;
    case TYPE_BONUS_SHIP: bonusShip(k); break;
    case TYPE_BOSS: boss(k); break;
    case TYPE_FORTRESS: fortressPartStart(k); break;
    default: break;
  }
}

}  // namespace

int32_t spawnEnemy(Game& g, Pool pool, int32_t index, const Figure& player, int32_t noParallax) {
  Director& d = g.director;
  GameState& st = g.state;
  Entity& entity = poolEntity(g, pool, index);
  EnemyRecord& r = entity.record;
  Figure& s = entity.figure;
  const int32_t type = r.type;
  const int32_t e = effectiveLevel(st);

  // The first of a formation: a kind above the level, or the last formation's kind again, is
  // refused, and the director draws another.
  if (d.formationFirst && type >= 0 && type != TYPE_ESCORT) {
    if (e < TYPES[type].minimumLevel || type == d.lastSpawnedType) return -1;
    d.formationFirst = 0;
    d.lastSpawnedType = type;
  }

  // Every kind starts from these: somewhere along the top, falling at 64, one hit point.
  const int32_t field = parallax(g, &player);
  r.x = (below(g, 212) - field) * 16;
  r.y = -16 * 16;
  r.vx = 0;
  r.vy = 64;
  r.fireMin = r.fireMax = r.fireTimer = 0;
  r.state = STATE_APPROACHING;
  r.hitPoints = 1;
  r.colour = type >= 0 ? TYPES[type].colour : 255;
  r.glyph = GLYPH_ENEMY;
  r.fireAlways = 0;
  r.bulletSpeed = e / 128 + d.bulletSpeedBonus;
  r.flags = (noParallax ? RECORD_NO_PARALLAX : 0) | RECORD_HIT_FLASH;
  Launch k{g, r, player, e, e < 1 ? 1 : e, field, (player.x - (noParallax ? 0 : field)) * 16, player.y * 16, 0};
  k.delay = 4 + below(g, 20);
  launch(k);
  const int32_t delay = k.delay;

  s.glyph = static_cast<uint8_t>(r.glyph);
  s.colour = static_cast<uint8_t>(r.colour);
  s.x = static_cast<int16_t>((r.x >> 4) + (r.flags & RECORD_NO_PARALLAX ? 0 : field));
  s.y = static_cast<int16_t>(r.y >> 4);
  s.shown = true;
  ++d.liveEnemies;
  return st.hiddenMode ? delay * 3 / 4 : delay;
}

}  // namespace zev
