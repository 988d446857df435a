#pragma once
// A game in the middle of a stage, for the tests of the map, the player and the enemies: the
// parts' functions are called directly, one frame at a time, on a map made by the test or the
// shipped one.

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/game_fixture.h"

namespace zev::test {

// The characters of the map source text, by cell code.
inline constexpr char CELL_CHARACTERS[] = ".abcdefgh%12345HIJKLABCDETFXYZ";

inline uint8_t cellCode(char c) {
  const char* at = std::strchr(CELL_CHARACTERS, c);
  return at && c ? static_cast<uint8_t>(at - CELL_CHARACTERS) : 0;
}

// A section from its rows in the order they enter (row 0 first), each written as 15 characters.
inline MapSection makeSection(uint16_t id, std::initializer_list<const char*> rows) {
  MapSection section;
  section.id = id;
  section.width = MAP_COLUMNS;
  section.height = static_cast<uint16_t>(rows.size());
  for (const char* row : rows)
    for (int32_t c = 0; c < MAP_COLUMNS; ++c) section.cells.push_back(cellCode(row[c]));
  return section;
}

// A section of one cell character everywhere.
inline MapSection uniformSection(uint16_t id, int32_t height, char c, uint16_t width = MAP_COLUMNS) {
  MapSection section;
  section.id = id;
  section.width = width;
  section.height = static_cast<uint16_t>(height);
  section.cells.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), cellCode(c));
  return section;
}

inline StageMap makeMap(std::vector<int16_t> sequence, std::vector<MapSection> sections) {
  StageMap map;
  map.sequence = std::move(sequence);
  map.sections = std::move(sections);
  return map;
}

class PlayTest : public GameTest {
 public:
  void SetUp() override {
    GameTest::SetUp();
    Game& gm = g();
    gm.frame = 1000;
    seedRandom(gm.random, 4321);
    GameState& st = s();
    st.level = 1;
    st.lives = 3;
    st.shotPower = 1;
    st.multiplier = 1;
    st.stageRunning = 1;
    st.enemiesUntilBoss = 500;
    st.statsRecord = 0;
    initShots(gm);
    initEnemies(gm, 0, 0);
    placePlayer(gm, PLAYER_START_X, PLAYER_START_Y);
    Figure& player = gm.player.figure;
    player.glyph = static_cast<uint8_t>(st.character);
    player.colour = 255;
    player.shown = true;
  }

  Figure& player() { return g().player.figure; }
  Figure& cellFigure(int32_t i) { return g().map.cells[i].figure; }
  CellRecord& cell(int32_t i) { return g().map.cells[i].record; }
  Figure& shotFigure(int32_t n) { return g().player.shots[n]; }
  Figure& bulletFigure(int32_t k) { return g().bullets[k].figure; }

  // The map on a map of the test's own, started and filled.
  void startMap(StageMap map, int32_t hidden = 0) {
    useMap(std::move(map));
    initStageMap(g(), hidden);
    g().map.rowTimer = 0;
    setMapMode(g(), 1);
  }

  // One frame of the map alone, with the player given.
  void mapFrame() {
    ++g().frame;
    updateStageMap(g(), &player());
  }

  // Puts shot n (visible) where it hits the sprite head on.
  Figure& shotAt(int32_t n, const Figure& target) {
    Figure& shot = shotFigure(n);
    shot.x = target.x;
    shot.y = target.y;
    shot.shown = true;
    return shot;
  }

  int32_t visibleBullets() {
    int32_t n = 0;
    for (int32_t k = 0; k < BULLET_COUNT; ++k) n += bulletFigure(k).shown ? 1 : 0;
    return n;
  }
};

}  // namespace zev::test
