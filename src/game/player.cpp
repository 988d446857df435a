// The player: a glyph steered by the stick, firing volleys upward; the shots' flight and their
// hits; being hit; and the items it collects.
#include "game/game_parts.h"

namespace zev {
namespace {

constexpr uint8_t SHOT_GLYPH = 77;

// At py 20 with stickY -1, py becomes 18, is put back to 20 and addScore gets 5. That repeats each
// frame the stick stays up while stageRunning is set.
void move(Game& g) {
  GameState& s = g.state;
  PlayerState& p = g.player;
  p.px += 2 * g.controls.stickX;
  p.py += 2 * g.controls.stickY;
  if (p.px < 8) p.px = 8;
  if (p.px > 216) p.px = 216;
  if (p.py < 20) {
    p.py = 20;
    if (s.stageRunning) addScore(g, 5);
  }
  if (p.py > 280) p.py = 280;
  placePlayer(g, p.px, p.py);
}

// Fires a whole volley or nothing: it first collects power free slots and changes no shot until it
// has them. The search covers only the first 3 * power slots, so at power 1 nothing leaves while
// slots 0 to 2 are all in flight.
void volley(Game& g) {
  GameState& s = g.state;
  PlayerState& p = g.player;
  const int32_t power = s.shotPower < 1 ? 1 : s.shotPower;
  int32_t taken[3] = {};
  int32_t found = 0;
  bool used[SHOT_COUNT] = {};
  for (int32_t k = 0; k < power && k < 3; ++k) {
    int32_t free = -1;
    for (int32_t n = 0; n < 3 * power && n < SHOT_COUNT; ++n) {
      if (!used[n] && !p.shots[n].shown) {
        free = n;
        break;
      }
    }
    if (free < 0) break;
    used[free] = true;
    taken[found++] = free;
  }
  if (found == power) {
    const int32_t field = parallax(g, &p.figure);
    for (int32_t k = 0; k < power; ++k) {
      Figure& sh = p.shots[taken[k]];
      // Ten apart: px - 5 at power 1; px - 10 and px at power 2; px - 15, px - 5 and px + 5 at
      // power 3.
      sh.x = static_cast<int16_t>(p.px - 5 * power + 10 * k);
      sh.y = static_cast<int16_t>(p.py);
      sh.shown = true;
      // Kept less the parallax of this moment. flyShots adds the current one back, so the shot
      // shifts sideways as the parallax changes.
      p.shotFieldX[taken[k]] = sh.x - field;
      playEffect(g.audio, power >= 2 ? SFX_SHOT_POWERED : SFX_SHOT, 0);
    }
  }
  // Set even when too few slots were free, so a held button then waits the full interval again.
  p.lastShotTime = g.frame;
}

void fire(Game& g) {
  const FrameControls& c = g.controls;
  const uint32_t fireButtons = 3;
  const bool pressed = (c.triggeredButtons & fireButtons) != 0;
  const uint32_t interval = g.state.rapidMode ? 2 : 20;
  // Only holding has to wait, 20 frames or 2 in rapidMode; a fresh press fires at once.
  const bool held = (c.heldButtons & fireButtons) != 0 && g.frame - g.player.lastShotTime >= interval;
  if (pressed || held) volley(g);
}

void flyShots(Game& g) {
  GameState& s = g.state;
  const int32_t field = parallax(g, &g.player.figure);
  for (int32_t n = 0; n < SHOT_COUNT; ++n) {
    Figure& sh = g.player.shots[n];
    if (!sh.shown) continue;
    sh.y = static_cast<int16_t>(sh.y - 6);
    if (sh.y < -10 || sh.y > 298) {
      sh.shown = false;
      // A shot that leaves the field cashes in the chain: chain 5 at multiplier 2 adds 5 * 5 * 2 =
      // 50. chainBest has to be compared before chain goes back to 0.
      s.pendingBonus += static_cast<uint32_t>(s.chain * s.chain * s.multiplier);
      CharacterStats* stats = statsOf(g);
      if (stats && static_cast<uint32_t>(s.chain) > stats->chainBest) stats->chainBest = static_cast<uint16_t>(s.chain);
      s.chain = 0;
      continue;
    }
    sh.x = static_cast<int16_t>(g.player.shotFieldX[n] + field);
    sh.colour = ((g.frame + static_cast<uint32_t>(n)) & 2) ? 75 : 70;
    // The cells are tried only when no enemy was hit.
    if (!shotHitsEnemies(g, sh)) shotHitsCells(g, sh);
  }
}

// The item's song, unless the player already has something.
void itemSong(Game& g) {
  const GameState& s = g.state;
  if (s.multiplier < 2 && s.shotPower < 2 && s.rapidMode < 1) playSong(g.audio, SONG_FIRST_POWER_UP);
}

// Each surplus item pays 50 more than the one before: from itemBonus 0 they give 50, 100, 150.
void surplus(Game& g) {
  g.state.itemBonus += 50;
  addScore(g, static_cast<uint32_t>(g.state.itemBonus));
}

void powerItem(Game& g) {
  GameState& s = g.state;
  playJingle(g.audio, SFX_ITEM);
  // Comes before the raise, because itemSong starts nothing once shotPower is 2.
  itemSong(g);
  if (s.shotPower < 2)
    ++s.shotPower;
  else
    surplus(g);
  // Brings the 3 that glyph 83 leaves back down to 2, after surplus has paid.
  if (s.shotPower > 2) s.shotPower = 2;
}

}  // namespace

bool playerExploding(const Game& g) { return g.state.deathTimer != 0; }

void initShots(Game& g) {
  for (Figure& sh : g.player.shots) {
    sh.glyph = SHOT_GLYPH;
    sh.colour = 45;
    sh.shown = false;
  }
}

// Keeps the figure 8 up and left of px, py, so the two have to be changed together.
void placePlayer(Game& g, int32_t x, int32_t y) {
  g.player.px = x;
  g.player.py = y;
  Figure& s = g.player.figure;
  s.x = static_cast<int16_t>(x - 8);
  s.y = static_cast<int16_t>(y - 8);
}

// Moving comes first, so a volley starts from the new position, and its shots already fly 6 up in
// the same frame. Shots in flight go on while deathTimer runs.
void updatePlayer(Game& g) {
  const GameState& s = g.state;
  if (s.deathTimer == 0) move(g);
  if (s.deathTimer == 0 && s.stageRunning) fire(g);
  flyShots(g);
}

void hitPlayer(Game& g) {
  enableEffects(g.audio, true);
  playEffect(g.audio, SFX_BIG_EXPLOSION, 1, 1);
  g.player.figure.glyph = GLYPH_EXPLOSION;
  g.state.deathTimer = 90;
  resetMusicPlayback(g.audio);
}

void collectItem(Game& g, int32_t glyph) {
  GameState& s = g.state;
  switch (glyph) {
    case 109:
      playJingle(g.audio, SFX_ITEM);
      itemSong(g);
      if (s.multiplier < 8) {
        ++s.multiplier;
        CharacterStats* stats = statsOf(g);
        if (stats && static_cast<uint32_t>(s.multiplier) > stats->multiplierBest)
          stats->multiplierBest = static_cast<uint16_t>(s.multiplier);
      } else {
        surplus(g);
      }
      if (s.multiplier > 8) s.multiplier = 8;
      break;
    case 78:
      powerItem(g);
      break;
    case 83:
      // Lowered first so that powerItem takes its raise and not the surplus; the real values, 3
      // and 16, are set after it.
      s.shotPower = 1;
      s.multiplier = 1;
      powerItem(g);
      s.shotPower = 3;
      s.multiplier = 16;
      s.escalation += 30;
      ++g.director.bulletSpeedBonus;
      playSong(g.audio, SONG_SPECIAL_ITEM);
      break;
    case 90:
    case 97: {
      // These items leave the shot power alone: powerItem may raise 1 to 2 or cut 3 to 2, and the
      // saved value undoes that. A surplus it paid stays.
      const int32_t power = s.shotPower;
      powerItem(g);
      if (glyph == 90)
        s.rapidMode = 1;
      else
        s.calmMode = 1;
      s.shotPower = power;
      playSong(g.audio, SONG_SPECIAL_ITEM);
      break;
    }
    default:
      break;
  }
}

}  // namespace zev
