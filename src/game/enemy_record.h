#pragma once
// The record behind every enemy, rock, bullet, boss and map cell: 21 signed words.
// Positions and velocities of enemies and bullets are in sixteenths of a pixel.

#include <cstdint>

namespace zev {

// Types (word 0).
constexpr int32_t TYPE_ESCORT = 12;
constexpr int32_t TYPE_ROCK = -1;
constexpr int32_t TYPE_BONUS_SHIP = -2;
constexpr int32_t TYPE_BOSS = -3;
constexpr int32_t TYPE_FORTRESS = -4;

// Flags (word 15).
constexpr int32_t RECORD_NO_PARALLAX = 1;
constexpr int32_t RECORD_HIT_FLASH = 2;
constexpr int32_t RECORD_FLASHING = 4;
constexpr int32_t RECORD_NO_COUNT = 8;   // does not count toward enemiesUntilBoss
constexpr int32_t RECORD_HITTABLE = 16;  // map cells only: shots can hit it

constexpr int32_t STATE_LEAVING = 99;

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
  int32_t aux[5];
};
static_assert(sizeof(EnemyRecord) == 21 * 4);

// A map cell uses the same record: its y in whole pixels, the explosion timer as effect timer.
using CellRecord = EnemyRecord;

}  // namespace zev
