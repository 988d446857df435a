// Moving the enemies, rocks and the boss every frame: each kind's behaviour, explosions, hit
// flashes, their fire and their bodies against the player.
#include <cstdlib>

#include "game/game_parts.h"
#include "graphics/font.h"

namespace zev {
namespace {

constexpr int32_t POINTS[FORMATION_TYPES + 1] = {5, 4, 3, 6, 12, 10, 9, 8, 7, 15, 5, 20, 7};

// The kinds' own states, after the shared ones of enemy_record.h.
enum : int32_t { DARTER_STOPPED = 1, DARTER_AWAY = 2 };
enum : int32_t { GUNNER_SETTLING = 1, GUNNER_DRIFTING = 2 };
enum : int32_t { ESCORT_ARMING = 1, ESCORT_RISING = 2, ESCORT_SINKING = 3 };
enum : int32_t { BOSS_SINKING = 0, BOSS_RISING = 1 };

int32_t sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
int32_t moveToward(int32_t v, int32_t target) { return v < target ? v + 1 : v > target ? v - 1 : v; }
int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Odds out of 300, so 100 is one in three and 30 one in ten.
bool chance(Game& g, int32_t in300) { return below(g, 300) < in300; }

// A timer of 1 fires in this same frame, because updateEnemies calls runFireTimer right after
// moveOne. With fireMax at 0 it is a single shot.
void armShot(EnemyRecord& r) { r.fireTimer = 1; }

// One enemy's frame as its behaviour sees it, after the move: positions are the figures' corners.
struct Sight {
  Game& g;
  Figure& s;
  EnemyRecord& r;
  const Figure& player;
  int32_t e;  // the effective level
  int32_t dx, dy;  // the player's corner minus the enemy's
  bool playerLeft;
  uint32_t frame;

  bool nearInX(int32_t range) const { return std::abs(dx) < range; }
  bool nearInXOrY(int32_t range) const { return std::abs(dx) < range || std::abs(dy) < range; }
  // A veer away from the player: vx changes by step a frame, to the right while the player is to
  // the left.
  void startVeer(int32_t step) {
    veer(r) = playerLeft ? step : -step;
    r.state = STATE_VEERING;
  }
};

// Once level with the player it swerves away, harder every fourth frame, and falls a little
// faster every eighth. The nearer the level to 9, the likelier it fires once as it turns.
void swerver(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state == STATE_APPROACHING) {
    if (!k.nearInX(24)) return;
    k.startVeer(1);
    const int32_t e = k.e;
    if (e >= 9 || (e >= 5 && chance(k.g, 100)) || (e >= 2 && e <= 4 && chance(k.g, 30))) armShot(r);
  } else if (r.state == STATE_VEERING) {
    r.vx += veer(r);
    if (k.frame % 4 == 0) r.vx += veer(r);
    if (k.frame % 8 == 0) ++r.vy;
  }
}

// The swerver's wider, harder turn, from level 10 on with a chance of a shot.
void dodger(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state == STATE_APPROACHING) {
    if (!k.nearInX(30)) return;
    k.startVeer(2);
    const int32_t e = k.e;
    if (e >= 17 || (e >= 13 && chance(k.g, 100)) || (e >= 10 && e <= 12 && chance(k.g, 50))) armShot(r);
  } else if (r.state == STATE_VEERING) {
    r.vx += veer(r);
  }
}

// Below the top quarter, near the player in either direction, it veers off and climbs away.
void climber(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state == STATE_APPROACHING) {
    if (k.s.y <= 71 || !k.nearInXOrY(23)) return;
    k.startVeer(1);
    climb(r) = -2;
    if (k.e > 12 || chance(k.g, 60)) armShot(r);
  } else if (r.state == STATE_VEERING) {
    if (k.frame & 1) r.vx += veer(r);
    r.vy += climb(r);
  }
}

// Low on the screen, or in the middle band near the player, it stops and fires; sixteen frames
// later it darts away from the player at its old sideways speed and twice its old speed upward.
void darter(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state == STATE_APPROACHING) {
    if (!(k.s.y >= 145 || (k.s.y >= 73 && k.nearInXOrY(23)))) return;
    dartSpeedX(r) = std::abs(r.vx);
    dartSpeedY(r) = r.vy;
    r.vx = r.vy = 0;
    pauseLeft(r) = 15;
    r.fireTimer = 10;
    r.state = DARTER_STOPPED;
  } else if (r.state == DARTER_STOPPED) {
    if (pauseLeft(r) != 0) {
      --pauseLeft(r);
      return;
    }
    r.vx = k.playerLeft ? dartSpeedX(r) : -dartSpeedX(r);
    r.vy = -2 * dartSpeedY(r);
    r.state = DARTER_AWAY;
  }
}

// Its state counts the frames it homes: both speeds turn toward the player by 1 a frame. Then it
// speeds off the way it was going.
void homer(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state > 0) {
    r.vx = clampTo(r.vx + sign(k.dx), -34, 34);
    r.vy = clampTo(r.vy + sign(k.dy), -34, 34);
    --r.state;
  } else {
    r.vx += sign(r.vx);
    r.vy += sign(r.vy);
  }
}

// Once below the player it turns sideways toward it, as fast as it fell (at most 56).
void sweeper(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state != STATE_APPROACHING || k.s.y <= k.player.y) return;
  const int32_t speed = r.vy < 56 ? r.vy : 56;
  r.vx = k.playerLeft ? -speed : speed;
  r.vy = 4;
  if (k.e > 17) armShot(r);
  r.state = STATE_VEERING;
}

// Low enough, or in the upper band near the player, it settles (a fire window of its own drawn
// once) and drifts down slowly, firing until it nears the bottom.
void gunner(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state == STATE_APPROACHING && (k.s.y >= 73 || (k.s.y >= 37 && k.nearInXOrY(23)))) r.state = GUNNER_SETTLING;
  if (r.state == GUNNER_SETTLING) {
    const int32_t e = k.e;
    r.fireTimer = below(k.g, 20);
    r.fireMin = 30 - e + below(k.g, e < 1 ? 1 : e);
    if (r.fireMin < 10) r.fireMin = 10;
    r.fireMax = 40 - e + below(k.g, 20 + e);
    if (r.fireMax < 15) r.fireMax = 15;
    r.state = GUNNER_DRIFTING;
  } else if (r.state == GUNNER_DRIFTING) {
    r.vx = moveToward(r.vx, 0);
    r.vy = moveToward(r.vy, 32);
    if (k.s.y > 252) r.fireMax = r.fireTimer = 0;
  }
}

void swayer(Sight& k) { k.r.vx += k.s.x < 113 ? 1 : -1; }

// Near the player in x while above it, or once below it, it veers off and climbs; from level 17
// on it also gets a fire window of its own.
void flanker(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state == STATE_APPROACHING) {
    if (!((k.nearInX(40) && k.s.y < k.player.y) || k.s.y > k.player.y)) return;
    k.startVeer(3);
    climb(r) = -4;
    const int32_t e = k.e;
    if (e >= 13) armShot(r);
    if (e >= 17) {
      const int32_t lo = 60 - (e - 9) / 2, hi = 250 - 10 * (e - 9);
      r.fireMin = lo < 15 ? 15 : lo;
      r.fireMax = hi < 30 ? 30 : hi;
    }
  } else if (r.state == STATE_VEERING) {
    r.vx += veer(r);
    r.vy += climb(r);
  }
}

// Down to the bottom of its row's band, then a fire window and up and down within the band at 2;
// when the stage ends (the boss destroyed) it stops firing and flies off upward.
void escort(Sight& k) {
  EnemyRecord& r = k.r;
  if (!k.g.state.stageRunning && r.state != STATE_LEAVING) {
    r.state = STATE_LEAVING;
    r.fireMax = r.fireTimer = 0;
  }
  switch (r.state) {
    case STATE_APPROACHING:
      if (r.y >= bandBottom(r)) {
        r.vy = -2;
        r.state = ESCORT_ARMING;
      }
      break;
    case ESCORT_ARMING:
      r.fireMin = 30;
      r.fireMax = 300;
      r.fireTimer = 30 + below(k.g, 270);
      r.state = ESCORT_RISING;
      break;
    case ESCORT_RISING:
      if (r.y <= bandTop(r)) {
        r.vy = 2;
        r.state = ESCORT_SINKING;
      }
      break;
    case ESCORT_SINKING:
      if (r.y >= bandBottom(r)) {
        r.vy = -2;
        r.state = ESCORT_RISING;
      }
      break;
    case STATE_LEAVING:
      r.vy -= 4;
      break;
    default:
      break;
  }
}

// Its colour runs up and down five steps of the colour cube as its phase goes 0 to 23 and back.
void rock(Sight& k) {
  EnemyRecord& r = k.r;
  colourPhase(r) += colourStep(r);
  if (colourPhase(r) <= 0) colourStep(r) = 1;
  if (colourPhase(r) >= 23) colourStep(r) = -1;
  int32_t step = colourPhase(r) / 4 + 1;
  if (step > 5) step = 5;
  r.colour = step * 43 + 40;
  if (!(r.flags & RECORD_FLASHING)) k.s.colour = static_cast<uint8_t>(r.colour);
}

void bonusShip(Sight& k) { k.s.colour = k.frame % 8 < 2 ? 70 : 255; }

// Bobs between the top and the bottom of its band; the first time it reaches the bottom it is
// given a sideways speed of 64 (its side by the frame), from then on pulled back toward x 96 by
// a 256th of its distance a frame.
void boss(Sight& k) {
  EnemyRecord& r = k.r;
  if (r.state == BOSS_SINKING) {
    if (r.y >= bandBottom(r)) {
      r.vy = -1;
      r.state = BOSS_RISING;
      if (!swinging(r)) {
        swinging(r) = 1;
        r.vx = k.frame & 1 ? 64 : -64;
      }
    }
  } else if (r.state == BOSS_RISING) {
    if (r.y <= bandTop(r)) {
      r.vy = 1;
      r.state = BOSS_SINKING;
    }
  } else if (r.state == STATE_LEAVING) {
    r.vy -= 4;
  }
  if (swinging(r)) {
    int32_t pull = (r.x - 1536) >> 8;
    if (pull == 0) pull = 1;
    r.vx -= pull;
  }
}

// The kind's behaviour for one frame (the fortress's parts have theirs in fortress.cpp); the
// faller, the diver and the column only fly on as they were sent.
void behave(Game& g, Figure& s, EnemyRecord& r, const Figure& player) {
  Sight k{g, s, r, player, effectiveLevel(g.state), player.x - s.x, player.y - s.y, player.x < s.x, g.frame};
  switch (r.type) {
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
    default: break;
  }
}

// Moves one enemy, rock or the boss; false when it left the screen.
bool moveOne(Game& g, Pool pool, Entity& e, const Figure& player) {
  Figure& s = e.figure;
  EnemyRecord& r = e.record;
  const Font& font = layerFont(g, pool == Pool::ENEMY ? ENEMY_LAYER : pool == Pool::ROCK ? ROCK_LAYER : BANNER_LAYER);
  r.x += r.vx;
  r.y += r.vy;
  int32_t x = r.x >> 4;
  const int32_t y = r.y >> 4;
  const int32_t limit = r.type <= 0 ? 352 : 292;
  if (x < -64 - font.glyphWidth || x > 287 || y < -64 - font.glyphHeight || y > limit) {
    s.shown = false;
    --g.director.liveEnemies;
    return false;
  }
  if (!(r.flags & RECORD_NO_PARALLAX)) x += parallax(g, &player);
  s.x = static_cast<int16_t>(x);
  s.y = static_cast<int16_t>(y);

  if (s.glyph != GLYPH_EXPLOSION) {
    if (r.type == TYPE_FORTRESS)
      updateFortressPart(g, s, r, player);
    else
      behave(g, s, r, player);
  }
  if (s.glyph == GLYPH_BULLET) s.colour = ((g.frame + static_cast<uint32_t>(flickerPhase(r))) & 2) ? 225 : 250;

  if (s.glyph == GLYPH_EXPLOSION) {
    s.colour = static_cast<uint8_t>(50 + below(g, 206));
    s.x = static_cast<int16_t>(s.x + below(g, 7) - 3);
    s.y = static_cast<int16_t>(s.y + below(g, 7) - 3);
    if (--r.effectTimer <= 0) {
      s.shown = false;
      --g.director.liveEnemies;
      if (!(r.flags & RECORD_NO_COUNT))
        g.state.enemiesUntilBoss = g.state.enemiesUntilBoss - 4 < 0 ? 0 : g.state.enemiesUntilBoss - 4;
      if (r.type == TYPE_ESCORT) --g.director.escortsLeft;
      return false;
    }
  } else if (s.glyph == GLYPH_HIT_FLASH) {
    s.colour = static_cast<uint8_t>(50 + below(g, 206));
    s.x = static_cast<int16_t>(s.x + below(g, 3) - 1);
    s.y = static_cast<int16_t>(s.y + below(g, 3) - 1);
    if (--r.effectTimer <= 0) {
      s.glyph = static_cast<uint8_t>(r.glyph);
      s.colour = static_cast<uint8_t>(r.colour);
    }
  } else if (r.flags & RECORD_FLASHING) {
    s.colour = static_cast<uint8_t>(50 + below(g, 206));
    if (--r.effectTimer <= 0) {
      s.colour = static_cast<uint8_t>(r.colour);
      r.flags &= ~RECORD_FLASHING;
    }
  }
  return true;
}

void runFireTimer(Game& g, const Figure& s, EnemyRecord& r, const Figure& player) {
  if (g.state.rapidMode && r.fireMax > 20) {
    r.fireMin = 8;
    r.fireMax = 20;
    r.fireTimer = between(g, 8, 20);
  }
  if (r.fireTimer == 0) {
    if (r.fireMax > 0) r.fireTimer = between(g, r.fireMin, r.fireMax);
  } else if (--r.fireTimer == 0) {
    fireBullet(g, s, r, player);
  }
}

bool near(const Figure& a, const Figure& player, int32_t offset, int32_t range) {
  return std::abs(a.x - player.x + offset) < range && std::abs(a.y - player.y + offset) < range;
}

}  // namespace

void explode(Figure& f, EnemyRecord& r, int32_t timer) {
  f.glyph = GLYPH_EXPLOSION;
  r.effectTimer = timer;
  r.flags &= ~RECORD_FLASHING;
}

void destroyEnemy(Game& g, Figure& s, EnemyRecord& r) {
  GameState& st = g.state;
  const bool diver = s.glyph == GLYPH_BULLET;
  explode(s, r, diver ? 8 : 16);
  if (r.type == TYPE_BONUS_SHIP) {
    addScore(g, 10000);
    g.director.bonusShipAvailable = 0;
    playEffect(g.audio, SFX_BIG_EXPLOSION, 1);
  } else {
    if (r.type >= 0 && r.type <= TYPE_ESCORT) addScore(g, static_cast<uint32_t>(POINTS[r.type]));
    if (diver)
      playEffect(g.audio, g.frame & 1 ? SFX_POP_A : SFX_POP_B, 1);
    else
      playEffect(g.audio, g.frame & 1 ? SFX_EXPLOSION_A : SFX_EXPLOSION_B, 1);
  }
  st.chain = (st.chain + 1) & 255;
}

void updateEnemies(Game& g, const Figure& player) {
  GameState& st = g.state;
  if (st.calmMode && (g.frame & 4) == 0 && st.enemiesUntilBoss > 0) --st.enemiesUntilBoss;

  for (int32_t i = 0; i < ENEMY_COUNT; ++i) {
    Figure& s = g.enemies[i].figure;
    EnemyRecord& r = g.enemies[i].record;
    if (!s.shown) continue;
    if (!moveOne(g, Pool::ENEMY, g.enemies[i], player)) continue;
    if (s.glyph == GLYPH_EXPLOSION || st.lives < 1) continue;
    runFireTimer(g, s, r, player);
    if (st.deathTimer == 0 && near(s, player, 0, 12)) {
      hitPlayer(g);
      if (r.type == TYPE_FORTRESS)
        fortressDamage(g, i, 128, false);
      else if (s.glyph != GLYPH_ROCK)
        destroyEnemy(g, s, r);
    }
  }

  for (Entity& rock : g.rocks) {
    const Figure& s = rock.figure;
    if (!s.shown) continue;
    if (!moveOne(g, Pool::ROCK, rock, player)) continue;
    if (st.lives >= 1 && !playerExploding(g) && near(s, player, 2, 14)) hitPlayer(g);
  }

  if (g.director.bossPhase || st.stageRunning) {
    const Figure& s = g.boss.figure;
    EnemyRecord& r = g.boss.record;
    if (s.shown && moveOne(g, Pool::BOSS, g.boss, player) && s.glyph != GLYPH_EXPLOSION &&
        st.lives >= 1) {
      // Past a certain level the boss has a fire window of its own.
      runFireTimer(g, s, r, player);
      if (!playerExploding(g) && near(s, player, 9, 20)) hitPlayer(g);
    }
  }
}

}  // namespace zev
