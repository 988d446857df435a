// Enemy bullets and the items some of them carry, and the player's shots against enemies, rocks
// and the boss.
#include <cstdlib>

#include "game/game_parts.h"
#include "graphics/font.h"

namespace zev {
namespace {

constexpr uint8_t ITEM_MULTIPLIER = 109;
constexpr uint8_t ITEM_POWER = 78;
constexpr uint8_t ITEM_SPECIAL = 83;
constexpr uint8_t ITEM_RAPID = 90;
constexpr uint8_t ITEM_CALM = 97;

// The glyph chosen here is also what the bullet is: updateBullets tells items from plain bullets
// by it alone. For a bonus ship, 22 of the 64 values of the low six bits give ITEM_POWER and the
// other 42 ITEM_MULTIPLIER; a plain bullet never comes out.
uint8_t bulletGlyph(Game& g, bool fromBonusShip) {
  if (fromBonusShip) {
    if ((half(g) & 4095) == 0) return ITEM_SPECIAL;
    return (half(g) & 63) < 22 ? ITEM_POWER : ITEM_MULTIPLIER;
  }
  const int32_t first = half(g) & 63;
  if (first == 0) return ITEM_MULTIPLIER;
  if (first == 1) return ITEM_POWER;
  // Seven of the 4096 values give an item; the rest, 0 and 1 among them, stay plain bullets.
  switch (half(g) & 4095) {
    case 2:
    case 5: return ITEM_RAPID;
    case 3:
    case 6: return ITEM_CALM;
    case 4:
    case 7:
    case 10: return ITEM_SPECIAL;
    default: return GLYPH_BULLET;
  }
}

bool isItem(uint8_t glyph) {
  return glyph == ITEM_MULTIPLIER || glyph == ITEM_POWER || glyph == ITEM_SPECIAL || glyph == ITEM_RAPID ||
         glyph == ITEM_CALM;
}

void explosionSound(Game& g) { playEffect(g.audio, g.frame & 1 ? SFX_EXPLOSION_A : SFX_EXPLOSION_B, 1); }

void addChain(GameState& s) { s.chain = (s.chain + 1) & 255; }

// Both bounds are strict, and offset shifts the box: with offset 2 and range 10, a may lie from 11
// pixels before the shot to 7 pixels after it on each axis.
bool within(const Figure& a, const Figure& shot, int32_t offset, int32_t range) {
  return std::abs(a.x - shot.x + offset) < range && std::abs(a.y - shot.y + offset) < range;
}

}  // namespace

void fireBullet(Game& g, const Figure& shooter, const EnemyRecord& record, const Figure& player) {
  if (shooter.x < 0 || shooter.x > 219 || shooter.y < 0 || shooter.y > 251) return;
  if (!record.fireAlways && std::abs(player.x - shooter.x) < 80 && std::abs(player.y - shooter.y) < 80) return;
  // The first hidden slot is taken; with every slot in flight no bullet is fired.
  for (Entity& bullet : g.bullets) {
    Figure& s = bullet.figure;
    if (s.shown) continue;
    EnemyRecord& b = bullet.record;
    b = EnemyRecord{};
    s.x = static_cast<int16_t>(shooter.x + 2);
    s.y = static_cast<int16_t>(shooter.y + 2);
    const int32_t dx = player.x - s.x, dy = player.y - s.y;
    // Scales the aim so that the longer axis gets less than 16 sixteenths of a pixel per update
    // for each unit of bulletSpeed. A distance of 160 gives n = 11, and 160 / 11 = 14 at
    // bulletSpeed 1. The + 1 also prevents a division by zero when the player stands at the
    // bullet's starting point.
    const int32_t n = (std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy)) / 16 + 1;
    b.vx = dx * record.bulletSpeed / n;
    b.vy = dy * record.bulletSpeed / n + (record.vy >> 3);
    b.x = s.x * 16;
    b.y = s.y * 16;
    s.glyph = bulletGlyph(g, record.type == TYPE_BONUS_SHIP);
    b.glyph = s.glyph;
    s.shown = true;
    return;
  }
}

void updateBullets(Game& g, const Figure& player) {
  GameState& st = g.state;
  const Font& font = layerFont(g, SHOT_LAYER);
  for (int32_t k = 0; k < BULLET_COUNT; ++k) {
    const int32_t number = FIRST_BULLET_SPRITE + k;  // its sprite's, which sets its flicker's phase
    Figure& s = g.bullets[k].figure;
    if (!s.shown) continue;
    EnemyRecord& b = g.bullets[k].record;
    // The record counts in sixteenths of a pixel, so slow bullets keep the fraction that the shift
    // drops from the figure.
    b.x += b.vx;
    b.y += b.vy;
    s.x = static_cast<int16_t>(b.x >> 4);
    s.y = static_cast<int16_t>(b.y >> 4);
    s.colour = ((g.frame + static_cast<uint32_t>(number)) & 2) == 0 ? 250 : 225;
    if (s.x < -64 - font.glyphWidth || s.x > 287 || s.y < -64 - font.glyphHeight || s.y > 291) {
      s.shown = false;
      continue;
    }
    // Bullets still move when the player is exploding or has no lives; only the contact tests
    // below are skipped.
    if (st.lives < 1 || playerExploding(g)) continue;
    if (std::abs(s.x - player.x - 2) >= 10 || std::abs(s.y - player.y - 2) >= 10) continue;
    if (isItem(s.glyph)) {
      s.shown = false;
      collectItem(g, s.glyph);
    } else if (s.glyph == GLYPH_BULLET) {
      if (st.calmMode) {
        s.shown = false;
        // While deathTimer is not 0 a plain bullet passes through the player and stays in flight,
        // but items are still collected.
        playEffect(g.audio, SFX_HIT, 1);
      } else if (st.deathTimer == 0) {
        hitPlayer(g);
      }
    }
  }
}

bool shotHitsEnemies(Game& g, Figure& shot) {
  GameState& st = g.state;
  bool hit = false;
  // The loop goes on after a hit, so one shot can strike several overlapping enemies. Rocks and
  // then the boss are tried only while the shot is still shown.
  for (int32_t i = 0; i < ENEMY_COUNT; ++i) {
    Figure& s = g.enemies[i].figure;
    EnemyRecord& r = g.enemies[i].record;
    if (!s.shown || s.glyph == GLYPH_EXPLOSION || !within(s, shot, 2, 10)) continue;
    shot.shown = false;
    hit = true;
    // An enemy with no hit points left still swallows the shot, without sound, score or count.
    if (r.hitPoints <= 0) continue;
    if (!st.calmMode) --r.hitPoints;
    const bool fortress = r.type == TYPE_FORTRESS;
    if (!st.calmMode && r.hitPoints == 0) {
      if (fortress) {
        // Gives back the point just taken, so this part stays at 1 and is not destroyed here; the
        // damage goes to fortressDamage instead.
        ++r.hitPoints;
        explosionSound(g);
        addChain(st);
        fortressDamage(g, i, 1, fortressPart(r) == 0);
      } else {
        destroyEnemy(g, s, r);
      }
    } else {
      if (r.flags & RECORD_HIT_FLASH) {
        s.glyph = GLYPH_HIT_FLASH;
        r.effectTimer = 12;
      }
      if (fortress) {
        ++r.hitPoints;
        fortressDamage(g, i, 1, fortressPart(r) == 0);
      }
      playEffect(g.audio, SFX_HIT, 1);
      if (!(r.flags & RECORD_NO_COUNT) && st.enemiesUntilBoss > 0) --st.enemiesUntilBoss;
    }
  }

  if (shot.shown) {
    // Unlike the boss, rocks lose hit points in calm mode too.
    for (Entity& rock : g.rocks) {
      Figure& s = rock.figure;
      EnemyRecord& r = rock.record;
      if (!s.shown || !within(s, shot, 4, 12)) continue;
      shot.shown = false;
      hit = true;
      // An exploding rock still takes shots, each below 0 like any hit that leaves it standing:
      // it explodes and scores only on the hit that brings it to exactly 0.
      if (--r.hitPoints == 0) {
        explode(s, r, 16);
        addScore(g, 1000);
        explosionSound(g);
        addChain(st);
      } else {
        playEffect(g.audio, SFX_REFUSE, 1);
        if (st.enemiesUntilBoss > 0) --st.enemiesUntilBoss;
        colourPhase(r) = 23;
        colourStep(r) = -1;
      }
    }
  }

  Figure& boss = g.boss.figure;
  if (shot.shown && g.director.bossPhase && boss.shown && boss.glyph != GLYPH_EXPLOSION &&
      within(boss, shot, 11, 18)) {
    EnemyRecord& r = g.boss.record;
    shot.shown = false;
    hit = true;
    // In calm mode the test stops before the decrement, so the boss flashes but keeps its hit
    // points.
    if (!st.calmMode && --r.hitPoints <= 0) {
      explode(boss, r, 90);
      st.stageRunning = 0;
      playEffect(g.audio, SFX_BIG_EXPLOSION, 1);
      addScore(g, static_cast<uint32_t>(st.level * 100));
      playSong(g.audio, SONG_BOSS_DESTROYED);
      addChain(st);
    } else {
      r.flags |= RECORD_FLASHING;
      r.effectTimer = 12;
      playEffect(g.audio, SFX_HIT, 1);
    }
  }
  return hit;
}

}  // namespace zev
