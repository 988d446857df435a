#include "tools/headless/pilot_log.h"

#include <cstdio>

#include "game/enemy_record.h"
#include "graphics/sprite_layer.h"

namespace zev {
namespace {

constexpr uint8_t ESCORT = 192;
constexpr uint8_t BARRIER = 108;
constexpr int32_t SCREEN_BOTTOM = 288;

bool shown(const Game& g, int32_t layer, int32_t i) { return (layerSprite(g, layer, i).flags & SPRITE_VISIBLE) != 0; }

// Map cells a player sees can be shot: blocks, turrets, targets and opened bonus cells, from the
// top of the screen down to where the player is (shots fly up). The barrier rows that end a stage
// are counted apart.
bool target(uint8_t glyph) { return (glyph >= 147 && glyph <= 152) || glyph == 155; }

}  // namespace

const char* pilotLogHeading() {
  return "frame\tlevel\tlives\tdeathTimer\tbossPhase\tmapMode\tstageRunning\tbullets\titems\tenemies\tescorts\trocks\t"
         "boss\ttargets\tbarrier\tsequencePosition\n";
}

std::string pilotLogLine(uint32_t frame, const Game& g) {
  int32_t bullets = 0, items = 0, enemies = 0, escorts = 0, rocks = 0, targets = 0, barrier = 0;
  for (int32_t k = FIRST_BULLET_SPRITE; k < FIRST_BULLET_SPRITE + BULLET_COUNT; ++k)
    if (shown(g, SHOT_LAYER, k)) ++(layerSprite(g, SHOT_LAYER, k).glyph == GLYPH_BULLET ? bullets : items);
  for (int32_t k = 1; k <= ENEMY_COUNT; ++k)
    if (shown(g, ENEMY_LAYER, k)) ++(layerSprite(g, ENEMY_LAYER, k).glyph == ESCORT ? escorts : enemies);
  for (int32_t k = 1; k <= ROCK_COUNT; ++k) rocks += shown(g, ROCK_LAYER, k) ? 1 : 0;
  const Sprite& player = playerSprite(g);
  const int32_t reach = shown(g, ENEMY_LAYER, 0) ? player.y : SCREEN_BOTTOM;
  for (int32_t k = 0; k < MAP_CELLS; ++k) {
    const Sprite& cell = layerSprite(g, MAP_LAYER, k);
    if (!shown(g, MAP_LAYER, k) || cell.y < 0) continue;
    if (target(cell.glyph) && cell.y < reach) ++targets;
    if (cell.glyph == BARRIER) ++barrier;
  }
  const GameState& s = g.state;
  char line[192];
  const int n = std::snprintf(line, sizeof line, "%u\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", frame,
                              s.level, s.lives, s.deathTimer, g.director.bossPhase ? 1 : 0, g.map.mode,
                              s.stageRunning, bullets, items, enemies, escorts, rocks,
                              shown(g, BANNER_LAYER, BOSS_SPRITE) ? 1 : 0, targets, barrier, g.map.sequencePosition);
  return std::string(line, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace zev
