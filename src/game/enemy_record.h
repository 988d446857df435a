#pragma once
// The record behind every enemy, rock, bullet, boss and map cell: 21 signed words.
// Positions and velocities of enemies and bullets are in sixteenths of a pixel.

#include <cstdint>

namespace zev {

// Types (word 0): the twelve formation types, named by how they fly, the boss's escorts, and the
// kinds the director sends on their own.
enum EnemyType : int32_t {
  TYPE_FALLER = 0,    // falls straight
  TYPE_DIVER = 1,     // dives at where the player was, flickering like a bullet
  TYPE_COLUMN = 2,    // falls straight down one column, in quick succession
  TYPE_SWERVER = 3,   // swerves away once level with the player, falling ever faster
  TYPE_DODGER = 4,    // swerves away harder
  TYPE_CLIMBER = 5,   // veers off and climbs away once near the player
  TYPE_DARTER = 6,    // stops near the player, fires, then darts off upward
  TYPE_HOMER = 7,     // homes on the player for a while, then speeds off
  TYPE_SWEEPER = 8,   // once below the player, sweeps sideways toward it
  TYPE_GUNNER = 9,    // slows to a drift and fires a stream
  TYPE_SWAYER = 10,   // sways about the middle of the screen
  TYPE_FLANKER = 11,  // comes in aslant from a side, veers off and climbs
  TYPE_ESCORT = 12,   // the boss's escorts, hovering in rows
  TYPE_ROCK = -1,
  TYPE_BONUS_SHIP = -2,
  TYPE_BOSS = -3,
  TYPE_FORTRESS = -4,
};
constexpr int32_t FORMATION_TYPES = 12;

// Flags (word 15).
constexpr int32_t RECORD_NO_PARALLAX = 1;
constexpr int32_t RECORD_HIT_FLASH = 2;
constexpr int32_t RECORD_FLASHING = 4;
constexpr int32_t RECORD_NO_COUNT = 8;   // does not count toward enemiesUntilBoss
constexpr int32_t RECORD_HITTABLE = 16;  // map cells only: shots can hit it

// States (word 3) that several kinds share; the rest are each kind's own (enemy_update.cpp). The
// homer's state is a countdown instead.
enum EnemyState : int32_t {
  STATE_APPROACHING = 0,  // what every kind starts in
  STATE_VEERING = 1,      // swerving kinds, once triggered by the player
  STATE_LEAVING = 99,     // escorts and the boss, flying off
};

// Glyphs shared by several kinds.
constexpr uint8_t GLYPH_BULLET = 77;
constexpr uint8_t GLYPH_ENEMY = 79;
constexpr uint8_t GLYPH_HIT_FLASH = 80;
constexpr uint8_t GLYPH_EXPLOSION = 81;
constexpr uint8_t GLYPH_ROCK = 82;

struct EnemyRecord {
  int32_t type;
  int32_t colour;       // the colour the figure returns to after flashing
  int32_t glyph;        // the glyph the figure returns to after flashing
  int32_t state;
  int32_t vx;
  int32_t vy;
  int32_t x;
  int32_t y;
  int32_t hitPoints;
  int32_t effectTimer;  // frames of explosion or hit flash left
  int32_t fireMin;
  int32_t fireMax;      // 0: the fire timer is never refilled
  int32_t fireTimer;    // 0: idle
  int32_t fireAlways;   // fires even when the player is near
  int32_t bulletSpeed;
  int32_t flags;
  int32_t aux[5];       // each kind's own values, by the names below
};
static_assert(sizeof(EnemyRecord) == 21 * 4);

// The aux words by what each kind keeps in them (for a record or a const one).
template <class R> auto& flickerPhase(R& r) { return r.aux[0]; }  // diver: the flicker's phase
template <class R> auto& veer(R& r) { return r.aux[0]; }          // swerving kinds: vx added per frame
template <class R> auto& climb(R& r) { return r.aux[1]; }         // climber, flanker: vy added per frame
template <class R> auto& dartSpeedX(R& r) { return r.aux[0]; }    // darter: |vx| when it stopped
template <class R> auto& dartSpeedY(R& r) { return r.aux[1]; }    // darter: vy when it stopped
template <class R> auto& pauseLeft(R& r) { return r.aux[2]; }     // darter: frames it stays stopped
template <class R> auto& escortColumn(R& r) { return r.aux[0]; }  // escort: its column in the wave
template <class R> auto& escortRow(R& r) { return r.aux[1]; }     // escort: its wave's row
template <class R> auto& bandTop(R& r) { return r.aux[2]; }       // escort, boss: where it hovers
template <class R> auto& bandBottom(R& r) { return r.aux[3]; }
template <class R> auto& swinging(R& r) { return r.aux[4]; }      // boss: its sideways swing began
template <class R> auto& colourPhase(R& r) { return r.aux[0]; }   // rock: 0 to 23 through its colours
template <class R> auto& colourStep(R& r) { return r.aux[1]; }    // rock: +1 or -1
template <class R> auto& fortressPart(R& r) { return r.aux[0]; }  // fortress: 0 the core, 1 to 7
template <class R> auto& partAge(R& r) { return r.aux[1]; }       // fortress: frames since it came
template <class R> auto& partDrift(R& r) { return r.aux[2]; }     // fortress: its offset when steering
template <class R> auto& coreState(R& r) { return r.aux[3]; }     // fortress core: shown, hidden, freed

// A map cell uses the same record: its y in whole pixels, the explosion timer as effect timer.
using CellRecord = EnemyRecord;

}  // namespace zev
