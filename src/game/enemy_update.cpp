// Moving the enemies, rocks and the boss every frame: each type's behaviour, explosions, hit
// flashes, their fire and their bodies against the player.
#include <cstdlib>

#include "game/game_parts.h"
#include "graphics/font.h"

namespace zev {
namespace {

constexpr int32_t POINTS[13] = {5, 4, 3, 6, 12, 10, 9, 8, 7, 15, 5, 20, 7};

int32_t sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
int32_t moveToward(int32_t v, int32_t target) { return v < target ? v + 1 : v > target ? v - 1 : v; }
int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
bool chance(Game& g, int32_t in300) { return below(g, 300) < in300; }

void armShot(EnemyRecord& r) { r.fireTimer = 1; }

void formationBehaviour(Game& g, Figure& s, EnemyRecord& r, const Figure& player) {
  const int32_t e = effectiveLevel(g.state);
  const int32_t dx = player.x - s.x, dy = player.y - s.y;
  const bool playerLeft = player.x < s.x;
  const uint32_t frame = g.frame;
  switch (r.type) {
    case 3:
      if (r.state == 0) {
        if (std::abs(dx) < 24) {
          r.aux[0] = playerLeft ? 1 : -1;
          r.state = 1;
          if (e >= 9 || (e >= 5 && chance(g, 100)) || (e >= 2 && e <= 4 && chance(g, 30))) armShot(r);
        }
      } else if (r.state == 1) {
        r.vx += r.aux[0];
        if (frame % 4 == 0) r.vx += r.aux[0];
        if (frame % 8 == 0) ++r.vy;
      }
      break;
    case 4:
      if (r.state == 0) {
        if (std::abs(dx) < 30) {
          r.aux[0] = playerLeft ? 2 : -2;
          r.state = 1;
          if (e >= 17 || (e >= 13 && chance(g, 100)) || (e >= 10 && e <= 12 && chance(g, 50))) armShot(r);
        }
      } else if (r.state == 1) {
        r.vx += r.aux[0];
      }
      break;
    case 5:
      if (r.state == 0) {
        if (s.y > 71 && (std::abs(dx) < 23 || std::abs(dy) < 23)) {
          r.aux[0] = playerLeft ? 1 : -1;
          r.aux[1] = -2;
          r.state = 1;
          if (e > 12 || chance(g, 60)) armShot(r);
        }
      } else if (r.state == 1) {
        if (frame & 1) r.vx += r.aux[0];
        r.vy += r.aux[1];
      }
      break;
    case 6:
      if (r.state == 0) {
        if (s.y >= 145 || (s.y >= 73 && (std::abs(dx) < 23 || std::abs(dy) < 23))) {
          r.aux[0] = std::abs(r.vx);
          r.aux[1] = r.vy;
          r.vx = r.vy = 0;
          r.aux[2] = 15;
          r.fireTimer = 10;
          r.state = 1;
        }
      } else if (r.state == 1) {
        if (r.aux[2] == 0) {
          r.vx = playerLeft ? r.aux[0] : -r.aux[0];
          r.vy = -2 * r.aux[1];
          r.state = 2;
        } else {
          --r.aux[2];
        }
      }
      break;
    case 7:
      if (r.state > 0) {
        r.vx = clampTo(r.vx + sign(dx), -34, 34);
        r.vy = clampTo(r.vy + sign(dy), -34, 34);
        --r.state;
      } else {
        r.vx += sign(r.vx);
        r.vy += sign(r.vy);
      }
      break;
    case 8:
      if (r.state == 0 && s.y > player.y) {
        const int32_t speed = r.vy < 56 ? r.vy : 56;
        r.vx = playerLeft ? -speed : speed;
        r.vy = 4;
        if (e > 17) armShot(r);
        r.state = 1;
      }
      break;
    case 9:
      if (r.state == 0 && (s.y >= 73 || (s.y >= 37 && (std::abs(dx) < 23 || std::abs(dy) < 23)))) r.state = 1;
      if (r.state == 1) {
        r.fireTimer = below(g, 20);
        r.fireMin = 30 - e + below(g, e < 1 ? 1 : e);
        if (r.fireMin < 10) r.fireMin = 10;
        r.fireMax = 40 - e + below(g, 20 + e);
        if (r.fireMax < 15) r.fireMax = 15;
        r.state = 2;
      } else if (r.state == 2) {
        r.vx = moveToward(r.vx, 0);
        r.vy = moveToward(r.vy, 32);
        if (s.y > 252) r.fireMax = r.fireTimer = 0;
      }
      break;
    case 10:
      r.vx += s.x < 113 ? 1 : -1;
      break;
    case 11:
      if (r.state == 0 && ((std::abs(dx) < 40 && s.y < player.y) || s.y > player.y)) {
        r.aux[0] = playerLeft ? 3 : -3;
        r.aux[1] = -4;
        r.state = 1;
        if (e >= 13) armShot(r);
        if (e >= 17) {
          const int32_t lo = 60 - (e - 9) / 2, hi = 250 - 10 * (e - 9);
          r.fireMin = lo < 15 ? 15 : lo;
          r.fireMax = hi < 30 ? 30 : hi;
        }
      } else if (r.state == 1) {
        r.vx += r.aux[0];
        r.vy += r.aux[1];
      }
      break;
    case TYPE_ESCORT:
      if (!g.state.stageRunning && r.state != STATE_LEAVING) {
        r.state = STATE_LEAVING;
        r.fireMax = r.fireTimer = 0;
      }
      switch (r.state) {
        case 0:
          if (r.y >= r.aux[3]) {
            r.vy = -2;
            r.state = 1;
          }
          break;
        case 1:
          r.fireMin = 30;
          r.fireMax = 300;
          r.fireTimer = 30 + below(g, 270);
          r.state = 2;
          break;
        case 2:
          if (r.y <= r.aux[2]) {
            r.vy = 2;
            r.state = 3;
          }
          break;
        case 3:
          if (r.y >= r.aux[3]) {
            r.vy = -2;
            r.state = 2;
          }
          break;
        case STATE_LEAVING:
          r.vy -= 4;
          break;
        default:
          break;
      }
      break;
    case TYPE_ROCK:
      r.aux[0] += r.aux[1];
      if (r.aux[0] <= 0) r.aux[1] = 1;
      if (r.aux[0] >= 23) r.aux[1] = -1;
      {
        int32_t k = r.aux[0] / 4 + 1;
        if (k > 5) k = 5;
        r.colour = k * 43 + 40;
        if (!(r.flags & RECORD_FLASHING)) s.colour = static_cast<uint8_t>(r.colour);
      }
      break;
    case TYPE_BONUS_SHIP:
      s.colour = g.frame % 8 < 2 ? 70 : 255;
      break;
    case TYPE_BOSS:
      if (r.state == 0) {
        if (r.y >= r.aux[3]) {
          r.vy = -1;
          r.state = 1;
          if (!r.aux[4]) {
            r.aux[4] = 1;
            r.vx = g.frame & 1 ? 64 : -64;
          }
        }
      } else if (r.state == 1) {
        if (r.y <= r.aux[2]) {
          r.vy = 1;
          r.state = 0;
        }
      } else if (r.state == STATE_LEAVING) {
        r.vy -= 4;
      }
      if (r.aux[4]) {
        int32_t pull = (r.x - 1536) >> 8;
        if (pull == 0) pull = 1;
        r.vx -= pull;
      }
      break;
    default:
      break;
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
      formationBehaviour(g, s, r, player);
  }
  if (s.glyph == GLYPH_BULLET) s.colour = ((g.frame + static_cast<uint32_t>(r.aux[0])) & 2) ? 225 : 250;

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
