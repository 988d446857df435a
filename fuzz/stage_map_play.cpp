// The stage map in play over arbitrary maps (sections of any size, unknown ids, cell codes above
// 29, restart points anywhere) with arbitrary map modes, scroll speeds, players and shots. The
// reading position must stay inside the map, the ring inside the layer and every count in range.
#include <cstddef>
#include <cstdint>

#include "game_board.h"

using namespace zev;

namespace {

// Builds one to four sections and a sequence of one to ten entries. Ids from 0 to 7 may repeat, a
// width or height may be 0, and sequence entries from -9 to 9 may name no section at all.
StageMap readMap(fuzz::Choices& in) {
  StageMap map;
  const int32_t sections = in.in(1, 4);
  for (int32_t s = 0; s < sections; ++s) {
    MapSection section;
    section.id = static_cast<uint16_t>(in.in(0, 7));
    section.width = static_cast<uint16_t>(in.in(0, 40));
    section.height = static_cast<uint16_t>(in.in(0, 70));
    const std::size_t cells = std::size_t{section.width} * section.height;
    section.cells = in.take(cells);
    // Brings the cells to exactly width * height however many bytes the input still had; the fill
    // differs by section: 10, 47, 84, 121.
    section.cells.resize(cells, static_cast<uint8_t>(s * 37 + 10));
    map.sections.push_back(std::move(section));
  }
  const int32_t length = in.in(1, 10);
  for (int32_t k = 0; k < length; ++k) map.sequence.push_back(static_cast<int16_t>(in.in(-9, 9)));
  return map;
}

void checkMap(const Game& g, const StageMap& map, int32_t strength) {
  const MapState& m = g.map;
  FUZZ_CHECK(m.mode >= 0 && m.mode <= 3);
  FUZZ_CHECK(m.ringRow >= 0 && m.ringRow < MAP_RING_ROWS);
  FUZZ_CHECK(m.sequencePosition >= 0 && m.sequencePosition < static_cast<int32_t>(map.sequence.size()));
  const MapSection* first = map.sections.data();
  FUZZ_CHECK(m.section == nullptr || (m.section >= first && m.section < first + map.sections.size()));
  FUZZ_CHECK(m.row >= 0);
  if (m.section && m.section->height > 0) FUZZ_CHECK(m.row < m.section->height);
  FUZZ_CHECK(m.bonusValue >= 0 && m.bonusValue <= 5000);
  FUZZ_CHECK(g.state.chain >= 0 && g.state.chain < 256);
  FUZZ_CHECK(g.state.enemiesUntilBoss >= 0 && g.state.enemiesUntilBoss <= strength);
  for (const Entity& cell : g.map.cells) {
    const Figure& s = cell.figure;
    if (!s.shown) continue;
    const CellRecord& r = cell.record;
    if ((r.flags & RECORD_HITTABLE) && s.glyph != GLYPH_EXPLOSION) FUZZ_CHECK(r.hitPoints >= 1 && r.hitPoints <= 255);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Choices in(data, size);
  const StageMap map = readMap(in);
  fuzz::GameBoard& board = fuzz::GameBoard::shared();
  Game& g = board.fresh(&map, in.in(0, 2));
  seedRandom(g.random, in.word());

  GameState& st = g.state;
  const int32_t hidden = in.flag() ? 1 : 0;
  st.level = in.in(1, 100);
  st.lives = 3;
  st.shotPower = in.in(1, 3);
  st.calmMode = in.flag() ? 1 : 0;
  st.stageRunning = 1;
  st.enemiesUntilBoss = in.in(0, 1000);
  const int32_t strength = st.enemiesUntilBoss;
  initShots(g);
  initEnemies(g, in.in(0, 200) + (hidden ? 16 : 0), hidden);
  placePlayer(g, PLAYER_START_X, PLAYER_START_Y);
  g.player.figure.shown = true;
  initStageMap(g, hidden);
  g.map.rowTimer = in.in(0, 300);
  checkMap(g, map, strength);

  // Mode 1 refills the whole screen, some hundred steps of the map: a few of them per input keep
  // the refill in play without making it most of the run.
  int32_t refills = 0;
  for (int32_t op = 0; op < 3000 && in.remaining() > 0; ++op) {
    const uint8_t code = in.byte();
    switch (code & 7) {
      case 0: {
        const int32_t mode = in.in(1, 4);
        if (mode != 1 || ++refills <= 2) setMapMode(g, mode);
        break;
      }
      case 1:
        st.shotPower = in.in(1, 3);
        break;
      case 2:
        st.calmMode ^= 1;
        break;
      case 3: {
        const int32_t x = in.in(8, 216);
        placePlayer(g, x, in.in(20, 280));
        break;
      }
      default: {
        ++g.frame;
        Figure& player = g.player.figure;
        updateStageMap(g, (code & 8) ? nullptr : &player);
        updateBullets(g, player);
        st.deathTimer = 0;
        for (int32_t n = code >> 5; n > 0; --n) {
          Figure& shot = g.player.shots[in.in(0, SHOT_COUNT - 1)];
          shot.x = static_cast<int16_t>(in.in(-40, 300));
          shot.y = static_cast<int16_t>(in.in(-40, 330));
          shot.shown = true;
          shotHitsCells(g, shot);
          shot.shown = false;
        }
        break;
      }
    }
    checkMap(g, map, strength);
  }
  drawGame(g);  // a blank picture, and the cells' figures written into the map layer
  drawMapLayer(g);
  restoreSpriteLayer(*g.res.layers[MAP_LAYER]);
  return 0;
}
