#include "tools/headless/pilot_log.h"

#include <cstdio>

#include "game/enemy_record.h"

namespace zev {
namespace {

constexpr uint8_t ESCORT = 192;
constexpr uint8_t BARRIER = 108;
constexpr int32_t SCREEN_BOTTOM = 288;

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
  for (const Entity& e : g.bullets)
    if (e.figure.shown) ++(e.figure.glyph == GLYPH_BULLET ? bullets : items);
  for (const Entity& e : g.enemies)
    if (e.figure.shown) ++(e.figure.glyph == ESCORT ? escorts : enemies);
  for (const Entity& e : g.rocks) rocks += e.figure.shown ? 1 : 0;
  const Figure& player = g.player.figure;
  const int32_t reach = player.shown ? player.y : SCREEN_BOTTOM;
  for (const Entity& e : g.map.cells) {
    const Figure& cell = e.figure;
    if (!cell.shown || cell.y < 0) continue;
    if (target(cell.glyph) && cell.y < reach) ++targets;
    if (cell.glyph == BARRIER) ++barrier;
  }
  const GameState& s = g.state;
  char line[192];
  const int n = std::snprintf(line, sizeof line, "%u\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", frame,
                              s.level, s.lives, s.deathTimer, g.director.bossPhase ? 1 : 0, g.map.mode,
                              s.stageRunning, bullets, items, enemies, escorts, rocks,
                              g.boss.figure.shown ? 1 : 0, targets, barrier, g.map.sequencePosition);
  return std::string(line, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace zev
