// The stage map in play: rows of ground cells enter above the screen and scroll down; blocks,
// turrets and hidden bonus cells can be shot, turrets fire at the player, and the map stops for
// the boss and starts again for the next stage.
#include "game/game_parts.h"
#include "graphics/sprite_layer.h"

namespace zev {
namespace {

constexpr int32_t CELL_NONE = 0;
constexpr int32_t CELL_SCENERY = 1;
constexpr int32_t CELL_RUBBLE = 2;
constexpr int32_t CELL_BLOCK = 3;
constexpr int32_t CELL_HARD_BLOCK = 4;
constexpr int32_t CELL_BONUS = 5;
constexpr int32_t CELL_BARRIER = 6;
constexpr int32_t CELL_SLOW_TURRET = 7;
constexpr int32_t CELL_FAST_TURRET = 8;
constexpr int32_t CELL_TARGET = 9;

// These are the map's own states, not the arguments of setMapMode. Boss mode keeps creating rows
// until a block boundary, where createRow turns it into barrier mode; a barrier then ends stopped
// or running.
constexpr int32_t MODE_STOPPED = 0;
constexpr int32_t MODE_RUNNING = 1;
constexpr int32_t MODE_BOSS = 2;
constexpr int32_t MODE_BARRIER = 3;

constexpr int32_t BONUS_CLOSED = 255;
constexpr int32_t BONUS_OPENING = 43;
constexpr uint8_t GLYPH_BARRIER = 108;
constexpr uint8_t GLYPH_RUBBLE = 154;
constexpr uint8_t GLYPH_OPEN_BONUS = 155;

int32_t cellType(CellKind kind) {
  switch (kind) {
    case CellKind::EMPTY: return CELL_NONE;
    case CellKind::SCENERY: return CELL_SCENERY;
    case CellKind::RUBBLE: return CELL_RUBBLE;
    case CellKind::BLOCK: return CELL_BLOCK;
    case CellKind::HARD_BLOCK: return CELL_HARD_BLOCK;
    case CellKind::BONUS: return CELL_BONUS;
    case CellKind::SLOW_TURRET: return CELL_SLOW_TURRET;
    case CellKind::FAST_TURRET: return CELL_FAST_TURRET;
    case CellKind::TARGET: return CELL_TARGET;
  }
  return CELL_NONE;
}

// 255 (or the flash colour) on two frames of 32, 83 on the last one, else the cell's own colour.
uint8_t blink(uint32_t frame, int32_t own, uint8_t flash) {
  const uint32_t t = frame % 32;
  if (t < 2) return flash;
  if (t == 31) return 83;
  return static_cast<uint8_t>(own);
}

void setLevelColours(Game& g) { g.map.colours = levelColours(g.state.level, g.map.hidden != 0); }

const MapSection* sectionAt(const Game& g, int32_t position) {
  const StageMap* map = g.res.stageMap;
  if (!map || map->sequence.empty()) return nullptr;
  return findMapSection(*map, map->sequence[static_cast<std::size_t>(position)]);
}

int32_t sequenceLength(const Game& g) {
  return g.res.stageMap ? static_cast<int32_t>(g.res.stageMap->sequence.size()) : 0;
}

void buildCell(Game& g, int32_t index, uint8_t code, bool barrier) {
  MapState& m = g.map;
  Figure& s = m.cells[index].figure;
  CellRecord& r = m.cells[index].record;
  r = CellRecord{};
  if (code > MAX_CELL_CODE) code = MAX_CELL_CODE;
  // A row comes due when rowTimer is 0 or below, and the overshoot shifts the row down: at -2 with
  // cells of 18 it starts at -20 instead of -22, which keeps rows touching at either scroll speed.
  const int32_t y = -4 - m.cellSize - m.rowTimer;
  s.y = static_cast<int16_t>(y);
  r.y = y;
  s.shown = code != 0 || barrier;
  s.boxed = s.shown;
  s.shadowless = s.shown && (barrier || code < 10);
  if (!s.shown) return;
  if (barrier) {
    r.glyph = GLYPH_BARRIER;
    r.colour = 126;
    r.type = CELL_BARRIER;
  } else {
    const CellLook look = cellLook(code);
    r.glyph = look.glyph;
    r.colour = cellColour(code, m.colours);
    r.type = cellType(look.kind);
    r.vy = scrollSpeed(g) * 16;
    r.hitPoints = 1;
    if (code >= 10) r.flags |= RECORD_HITTABLE;
    if (r.type == CELL_HARD_BLOCK) r.hitPoints = 3;
    if (r.type == CELL_BONUS) {
      // A closed bonus cell must outlast the shots that open it; animateCell lowers this to 1 once
      // the opening ends. It loses its shadow to look like the scenery whose glyphs it shares.
      r.hitPoints = 255;
      r.state = BONUS_CLOSED;
      s.shadowless = true;
    }
    if (r.type == CELL_SLOW_TURRET || r.type == CELL_FAST_TURRET) {
      // Below 1 the level counts as 1, since the fast turret divides by it. At 5 a slow turret's
      // limits are 25 and 200, a fast one's 17 and 18.
      const int32_t e = effectiveLevel(g.state) < 1 ? 1 : effectiveLevel(g.state);
      if (r.type == CELL_SLOW_TURRET) {
        r.fireMin = 30 - e > 20 ? 30 - e : 20;
        r.fireMax = 240 - 8 * e > 60 ? 240 - 8 * e : 60;
      } else {
        r.fireMin = 10 / e + 15;
        r.fireMax = 15 / e + 15;
      }
      r.fireTimer = between(g, r.fireMin, r.fireMax / 2);
      r.bulletSpeed = m.turretBulletSpeed;
    }
  }
  s.glyph = static_cast<uint8_t>(r.glyph);
  s.colour = static_cast<uint8_t>(r.colour);
}

// Writes the next row over the oldest one in the ring of cells, then moves on through section and
// sequence, going back to the first entry after the last.
void createRow(Game& g) {
  MapState& m = g.map;
  const bool barrier = m.mode == MODE_BARRIER;
  for (int32_t c = 0; c < MAP_COLUMNS; ++c) {
    uint8_t code = 1;
    if (!barrier) {
      const int32_t column = m.hidden ? MAP_COLUMNS - 1 - c : c;
      code = m.section ? sectionCell(*m.section, m.row, column) : 0;
    }
    buildCell(g, m.ringRow * MAP_COLUMNS + c, code, barrier);
  }
  // Adding instead of assigning carries the overshoot into the next row's wait.
  m.rowTimer += m.cellSize;
  m.ringRow = (m.ringRow + 1) % MAP_RING_ROWS;

  if (barrier) {
    // The sign says what follows: -6 counts up over six rows and lets the map run, 6 counts down
    // over six rows and stops it. The section row stays where it was meanwhile.
    if (m.barrierCounter < 0 && ++m.barrierCounter == 0) m.mode = MODE_RUNNING;
    else if (m.barrierCounter > 0 && --m.barrierCounter == 0) m.mode = MODE_STOPPED;
    return;
  }
  ++m.row;
  if (!m.section || m.row >= m.section->height) {
    m.row = 0;
    if (++m.sequencePosition >= sequenceLength(g)) m.sequencePosition = 0;
    m.section = sectionAt(g, m.sequencePosition);
  }
  if (m.mode == MODE_BOSS && m.row % MAP_BLOCK_ROWS == 0) {
    m.mode = MODE_BARRIER;
    m.barrierCounter = 6;
  }
}

void animateCell(Game& g, int32_t i, Figure& s, CellRecord& r, const Figure* player, int32_t offset) {
  const uint32_t frame = g.frame;
  s.x = static_cast<int16_t>((i % MAP_COLUMNS) * g.map.cellSize + offset);
  r.y += scrollSpeed(g);
  s.y = static_cast<int16_t>(r.y);
  if (r.y > 287) {
    s.shown = false;
    return;
  }
  switch (r.type) {
    case CELL_HARD_BLOCK:
      s.colour = blink(frame, r.colour, 255);
      break;
    case CELL_BONUS:
      if (r.state == BONUS_CLOSED) break;
      // The state falls from 43 to 1 over 42 updates. The colour is 255 until the state passes 40,
      // then 82 for eight updates and 42 more at each further eight, up to 250.
      if (r.state > 1) --r.state;
      {
        const int32_t k = 5 - r.state / 8;
        r.colour = r.state / 8 >= 5 ? 255 : (k == 0 ? 0 : k * 42 + 40);
      }
      if (r.state == 1) {
        r.hitPoints = 1;
        s.colour = blink(frame + 4, r.colour, 255);
      } else {
        s.colour = static_cast<uint8_t>(r.colour);
      }
      break;
    case CELL_SLOW_TURRET:
    case CELL_FAST_TURRET:
      s.colour = blink(frame + 8, r.colour, 220);
      // The timer restarts without a player too, so turrets keep their rhythm but fire nothing.
      if (r.fireTimer > 0 && --r.fireTimer == 0) {
        if (player) fireBullet(g, s, r, *player);
        r.fireTimer = between(g, r.fireMin, r.fireMax);
      }
      break;
    case CELL_BARRIER:
      s.colour = (frame + 4u - 2u * static_cast<uint32_t>(i / MAP_COLUMNS)) % 32 < 2 ? 255 : static_cast<uint8_t>(r.colour);
      break;
    case CELL_RUBBLE:
      // The mask 11 tests bits 0, 1 and 3, so 148 shows when the sum is 0 or 4 within a run of 16.
      s.colour = ((frame + static_cast<uint32_t>(i)) & 11) == 0 ? 148 : 76;
      break;
    default:
      break;
  }
  // A destroyed cell has type CELL_NONE, so the cases above leave it alone. The shake goes into
  // the figure, not into r.y, and is gone when the next frame places the cell again.
  if (s.glyph == GLYPH_EXPLOSION) {
    s.colour = static_cast<uint8_t>(50 + below(g, 206));
    s.x = static_cast<int16_t>(s.x + below(g, 7) - 3);
    s.y = static_cast<int16_t>(s.y + below(g, 7) - 3);
    if (--r.effectTimer <= 0) {
      s.glyph = GLYPH_RUBBLE;
      s.colour = 76;
      r.glyph = GLYPH_RUBBLE;
      r.colour = 76;
      s.shadowless = true;
      r.type = CELL_RUBBLE;
      r.flags &= ~RECORD_HITTABLE;
      // The four come off when the explosion ends, so an exploding cell that leaves the screen
      // first takes nothing off.
      g.state.enemiesUntilBoss = g.state.enemiesUntilBoss - 4 < 0 ? 0 : g.state.enemiesUntilBoss - 4;
    }
  }
}

}  // namespace

int32_t scrollSpeed(const Game& g) { return g.state.shotPower == 3 ? 4 : 2; }

// Shifts the map against the player by its width beyond 224: with 28 to spare and x at 105 the
// offset is -14.
int32_t parallax(const Game& g, const Figure* player) {
  if (!player) return 0;
  return -((MAP_COLUMNS * g.map.cellSize - 224) * player->x) / 210;
}

// Climbs by a tenth, rounded down: 0 gives 50, 50 gives 55, and 94 gives 103, cut to 100. Below
// 100 the last digit is kept, and 5000 is the top.
int32_t nextBonusValue(int32_t value) {
  if (value < 50) return 50;
  int32_t next = value + value / 10;
  if (next >= 100) {
    if (next < 1000)
      next -= next % 10;
    else if (next < 5000)
      next -= next % 100;
    else
      next = 5000;
  }
  return next;
}

void initStageMap(Game& g, int32_t hidden) {
  MapState& m = g.map;
  m.cellSize = g.res.layers[MAP_LAYER]->font ? layerFont(g, MAP_LAYER).glyphWidth : 18;
  m.rowTimer = 180;
  m.bonusValue = 0;
  m.sequencePosition = 0;
  m.mode = MODE_STOPPED;
  m.hidden = hidden;
  m.turretBulletSpeed = 3 + hidden;
  m.section = sectionAt(g, 0);
  m.row = 0;
  m.ringRow = 0;
  for (Entity& cell : m.cells) {
    cell.record = CellRecord{};
    cell.figure.shown = false;
  }
  // Reads m.hidden, so it has to come after that is set.
  setLevelColours(g);
}

void setMapMode(Game& g, int32_t mode) {
  MapState& m = g.map;
  if (m.sequencePosition < 0) m.sequencePosition = 0;
  switch (mode) {
    case 1: {
      m.mode = MODE_RUNNING;
      m.section = sectionAt(g, m.sequencePosition);
      m.row = 0;
      setLevelColours(g);
      // Runs the map ahead far enough to scroll 288 lines: 145 updates at speed 2, 73 at speed 4.
      // The mode is set first because a stopped map creates no rows.
      const int32_t steps = 288 / scrollSpeed(g) + 1;
      for (int32_t k = 0; k < steps; ++k) updateStageMap(g, nullptr);
      break;
    }
    case 2:
      m.mode = MODE_BARRIER;
      m.barrierCounter = -6;
      m.rowTimer += 120 + below(g, 60);
      setLevelColours(g);
      break;
    case 3:
      m.mode = MODE_BOSS;
      break;
    case 4: {
      const StageMap* map = g.res.stageMap;
      if (m.sequencePosition > 0) {
        // Steps back at least once, to the nearest negative entry or the start: in 1, -2, 3, 4
        // position 3 goes to 1, and position 1 goes to 0. The section itself follows when mode 1
        // loads it.
        do {
          --m.sequencePosition;
        } while (m.sequencePosition > 0 && map && map->sequence[static_cast<std::size_t>(m.sequencePosition)] >= 0);
      }
      m.bonusValue = 0;
      break;
    }
    default:
      break;
  }
}

int32_t mapMode(const Game& g) { return g.map.mode; }

void updateStageMap(Game& g, const Figure* player) {
  MapState& m = g.map;
  if (m.mode == MODE_STOPPED) {
    // Cells already on the screen go on scrolling; the zero makes a row due as soon as the map
    // leaves this mode, unless setMapMode adds a delay.
    m.rowTimer = 0;
  } else {
    m.rowTimer -= scrollSpeed(g);
    if (m.rowTimer <= 0) createRow(g);
  }
  const int32_t offset = parallax(g, player);
  for (int32_t i = 0; i < MAP_CELLS; ++i) {
    Entity& cell = m.cells[i];
    if (cell.figure.shown) animateCell(g, i, cell.figure, cell.record, player, offset);
  }
}

void drawMapLayer(const Game& g) { drawSpriteLayer(*g.res.layers[MAP_LAYER]); }

bool shotHitsCells(Game& g, Figure& shot) {
  if (!shot.shown) return false;
  for (Entity& cell : g.map.cells) {
    Figure& s = cell.figure;
    CellRecord& r = cell.record;
    if (!s.shown || !(r.flags & RECORD_HITTABLE) || s.glyph == GLYPH_EXPLOSION) continue;
    // The offset of 4 makes the hit range lopsided: a cell at x 100 is hit by shots from x 93 to
    // 115.
    const int32_t dx = s.x - shot.x + 4, dy = s.y - shot.y + 4;
    if (dx <= -12 || dx >= 12 || dy <= -12 || dy >= 12) continue;

    shot.shown = false;
    GameState& st = g.state;
    if (!st.calmMode && --r.hitPoints == 0) {
      s.glyph = GLYPH_EXPLOSION;
      r.glyph = GLYPH_EXPLOSION;
      r.effectTimer = 16;
      r.fireMin = r.fireMax = r.fireTimer = 0;
      playEffect(g.audio, g.frame & 1 ? SFX_EXPLOSION_A : SFX_EXPLOSION_B, 1);
      switch (r.type) {
        case CELL_BLOCK: addScore(g, 5); break;
        case CELL_HARD_BLOCK: addScore(g, 50); break;
        case CELL_SLOW_TURRET: addScore(g, 5); break;
        case CELL_BONUS:
          g.map.bonusValue = nextBonusValue(g.map.bonusValue);
          addScore(g, static_cast<uint32_t>(g.map.bonusValue));
          break;
        default: break;
      }
      // Cleared after the switch, which needs the old type to pick the points.
      r.type = CELL_NONE;
      st.chain = (st.chain + 1) & 255;
    } else {
      playEffect(g.audio, SFX_HIT, 1);
      if (st.enemiesUntilBoss > 0) --st.enemiesUntilBoss;
      // The first hit opens the cell without points; its value is paid when it is destroyed.
      if (r.type == CELL_BONUS && r.state == BONUS_CLOSED) {
        s.glyph = GLYPH_OPEN_BONUS;
        s.colour = 82;
        r.glyph = GLYPH_OPEN_BONUS;
        r.colour = 82;
        s.shadowless = false;
        r.state = BONUS_OPENING;
      }
    }
    return true;
  }
  return false;
}

}  // namespace zev
