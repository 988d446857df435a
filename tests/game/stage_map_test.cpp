// The stage map in play: the sequence, restart points, hidden mode, scrolling and filling, the
// cells' table, bonus cells, turrets, explosions, the boss stop and the next stage's barrier.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "game/play_fixture.h"
#include "support/param_names.h"

namespace zev {
namespace {

using test::makeMap;
using test::makeSection;
using test::PlayTest;
using test::uniformSection;


class StageMapTest : public PlayTest {
 public:
  // Frames of the map until one more row has entered; the ring row it went into.
  int32_t nextRow() {
    const int32_t before = g().map.ringRow;
    for (int32_t k = 0; k < 20 && g().map.ringRow == before; ++k) mapFrame();
    EXPECT_NE(g().map.ringRow, before) << "no row entered";
    return before;
  }
  // What column c of a ring row shows: its glyph, or -1 when the cell is empty.
  int32_t shown(int32_t ring, int32_t c) {
    const Figure& s = cellFigure(ring * MAP_COLUMNS + c);
    return s.shown ? s.glyph : -1;
  }
  struct Placed {
    int32_t row, column;
    uint8_t code;
  };
  // An empty section with a few cells in it.
  static MapSection emptyWith(std::initializer_list<Placed> cells, int32_t height = 16) {
    MapSection section = uniformSection(1, height, '.');
    for (const Placed& p : cells) section.cells[static_cast<std::size_t>(p.row * MAP_COLUMNS + p.column)] = p.code;
    return section;
  }
  // The map on such a section, filled: row r (below 17) of it is ring row r, so its cell in
  // column c is sprite r * 15 + c, which is returned for the first cell.
  int32_t startWith(std::initializer_list<Placed> cells) {
    startMap(makeMap({1}, {emptyWith(cells)}));
    return cells.begin()->row * MAP_COLUMNS + cells.begin()->column;
  }
  // Column c of the first n rows to enter after the map starts running.
  std::vector<int32_t> enteredColumn(int32_t n, int32_t c) {
    std::vector<int32_t> got;
    for (int32_t ring = 0; ring < MAP_RING_ROWS && ring < n; ++ring) got.push_back(shown(ring, c));
    while (static_cast<int32_t>(got.size()) < n) got.push_back(shown(nextRow(), c));
    return got;
  }
};

// --- the sequence ---

struct SequenceCase {
  const char* name;
  std::vector<int16_t> sequence;
  std::vector<MapSection> sections;
  int32_t column;
  std::vector<int32_t> glyphs;  // of the first rows to enter, -1 empty
};

class SequenceTest : public StageMapTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, RowsEnterInTheSequencesOrder) {
  const SequenceCase& c = GetParam();
  startMap(makeMap(c.sequence, c.sections));
  std::vector<int32_t> want;
  while (want.size() < 40) want.insert(want.end(), c.glyphs.begin(), c.glyphs.end());
  want.resize(40);
  EXPECT_EQ(enteredColumn(40, c.column), want);
  EXPECT_GE(g().map.sequencePosition, 0);
  EXPECT_LT(g().map.sequencePosition, static_cast<int32_t>(c.sequence.size()));
}

// Block glyphs: '1' 148, '2' 149, '3' 151.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceTest,
    ::testing::Values(
        SequenceCase{"single_entry_loops_for_ever",
                     {4},
                     {makeSection(4, {"111111111111111", "222222222222222", "333333333333333"})},
                     7,
                     {148, 149, 151}},
        SequenceCase{"entries_in_order_and_wrapping",
                     {1, 2},
                     {uniformSection(1, 2, '1'), uniformSection(2, 1, '2')},
                     7,
                     {148, 148, 149}},
        SequenceCase{"unknown_id_plays_the_first_section",
                     {2, 77},
                     {uniformSection(1, 1, '1'), uniformSection(2, 1, '2')},
                     7,
                     {149, 148}},
        SequenceCase{"restart_point_plays_its_section",
                     {-2, 1},
                     {uniformSection(1, 1, '1'), uniformSection(2, 1, '2')},
                     7,
                     {149, 148}},
        SequenceCase{"narrower_section_leaves_the_rest_empty",
                     {1},
                     {uniformSection(1, 2, '1', 5)},
                     7,
                     {-1}},
        SequenceCase{"narrower_section_inside",
                     {1, 2},
                     {uniformSection(1, 2, '1', 5), uniformSection(2, 1, '2')},
                     4,
                     {148, 148, 149}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- restart points ---

struct RewindCase {
  int32_t position;
  int32_t restartsAt;
};

class RewindTest : public StageMapTest, public ::testing::WithParamInterface<RewindCase> {};

TEST_P(RewindTest, ALostLifeGoesBackToTheRestartPointBefore) {
  // Section n shows the n-th of the glyphs 148, 149, 151, 152, 147, 150, 144.
  const char codes[] = "12345Xa";
  const int32_t glyphs[] = {148, 149, 151, 152, 147, 150, 144};
  std::vector<MapSection> sections;
  for (uint16_t id = 1; id <= 7; ++id) sections.push_back(uniformSection(id, 2, codes[id - 1]));
  startMap(makeMap({1, 2, -3, 4, 5, -6, 7}, sections));
  g().map.sequencePosition = GetParam().position;
  g().map.bonusValue = 660;
  setMapMode(g(), 4);
  EXPECT_EQ(g().map.sequencePosition, GetParam().restartsAt);
  EXPECT_EQ(g().map.bonusValue, 0);
  // Running again fills the screen from the first row of the restart point's section.
  const int32_t ring = g().map.ringRow;
  setMapMode(g(), 1);
  const int32_t at = GetParam().restartsAt;
  EXPECT_EQ(shown(ring, 7), glyphs[at]);
  EXPECT_EQ(shown((ring + 1) % MAP_RING_ROWS, 7), glyphs[at]);
  EXPECT_EQ(shown((ring + 2) % MAP_RING_ROWS, 7), glyphs[at + 1]);
}

// Restart points at positions 2 and 5; position 0 always is one.
INSTANTIATE_TEST_SUITE_P(Positions, RewindTest,
                         ::testing::Values(RewindCase{0, 0}, RewindCase{1, 0}, RewindCase{2, 0}, RewindCase{3, 2},
                                           RewindCase{4, 2}, RewindCase{5, 2}, RewindCase{6, 5}),
                         [](const auto& p) { return "from_" + test::numberName(p.param.position); });

// --- hidden mode, scrolling, parallax ---

TEST_F(StageMapTest, HiddenModeMirrorsEveryRow) {
  const StageMap shipped = test::GameBoard::shared().stageMap;
  struct Cell {
    int32_t glyph;
    bool visible;
    bool shadowless;
    int32_t type;
  };
  auto snapshot = [&](int32_t hidden) {
    startMap(shipped, hidden);
    for (int32_t k = 0; k < 200; ++k) mapFrame();  // rows of the second section too
    std::vector<Cell> cells;
    for (int32_t i = 0; i < MAP_CELLS; ++i)
      cells.push_back(
          {shown(i / MAP_COLUMNS, i % MAP_COLUMNS), cellFigure(i).shown, cellFigure(i).shadowless, cell(i).type});
    return cells;
  };
  const std::vector<Cell> plain = snapshot(0);
  const std::vector<Cell> mirrored = snapshot(1);
  int32_t asymmetric = 0;
  for (int32_t i = 0; i < MAP_CELLS; ++i) {
    const int32_t row = i / MAP_COLUMNS, c = i % MAP_COLUMNS;
    const Cell& a = plain[static_cast<std::size_t>(row * MAP_COLUMNS + MAP_COLUMNS - 1 - c)];
    const Cell& b = mirrored[static_cast<std::size_t>(i)];
    EXPECT_EQ(a.glyph, b.glyph) << "row " << row << " column " << c;
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.shadowless, b.shadowless);
    EXPECT_EQ(a.type, b.type);
    asymmetric += plain[static_cast<std::size_t>(i)].glyph != b.glyph ? 1 : 0;
  }
  EXPECT_GT(asymmetric, 0) << "the opening should not be symmetric";
  // Hidden mode's colours are those of stage n + 18.
  EXPECT_EQ(g().map.colours.slot[0], levelColours(19, false).slot[0]);
}

struct FillCase {
  int32_t shotPower;
  int32_t speed;
  int32_t steps;
};

class FillTest : public StageMapTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, TheFieldScrollsByThePowerAndFillsTheScreen) {
  s().shotPower = GetParam().shotPower;
  EXPECT_EQ(scrollSpeed(g()), GetParam().speed);
  startMap(makeMap({1}, {uniformSection(1, 16, '1')}));
  // The first row entered at -22 + speed and moved by speed on every step of the filling.
  const int32_t speed = GetParam().speed;
  EXPECT_EQ((cell(0).y + 22 - speed) / speed, GetParam().steps);
  for (int32_t i = 0; i < MAP_CELLS; ++i) EXPECT_TRUE(cellFigure(i).shown) << i;
  const int32_t y = cell(0).y;
  mapFrame();
  EXPECT_EQ(cell(0).y, y + speed);
}

INSTANTIATE_TEST_SUITE_P(Powers, FillTest,
                         ::testing::Values(FillCase{1, 2, 145}, FillCase{2, 2, 145}, FillCase{3, 4, 73}),
                         [](const auto& p) { return "power_" + test::numberName(p.param.shotPower); });

TEST_F(StageMapTest, TheFieldSlidesAgainstThePlayer) {
  struct Case {
    int32_t spriteX;
    int32_t offset;
  };
  startMap(makeMap({1}, {uniformSection(1, 16, '1')}));
  const int32_t i = 8 * MAP_COLUMNS + 3;
  for (Case c : {Case{0, 0}, Case{104, -22}, Case{105, -23}, Case{208, -45}}) {
    player().x = static_cast<int16_t>(c.spriteX);
    EXPECT_EQ(parallax(g(), &player()), c.offset);
    mapFrame();
    EXPECT_EQ(cellFigure(i).x, 3 * 18 + c.offset);
  }
  EXPECT_EQ(parallax(g(), nullptr), 0);
}

TEST_F(StageMapTest, ACellIsHiddenOncePastTheBottom) {
  startMap(makeMap({1}, {uniformSection(1, 16, '1')}));
  g().map.mode = 0;  // stopped: the field scrolls on and no row replaces it
  while (cell(0).y + scrollSpeed(g()) <= 287) {
    mapFrame();
    ASSERT_TRUE(cellFigure(0).shown);
  }
  mapFrame();
  EXPECT_FALSE(cellFigure(0).shown);
}

// --- the cells ---

struct CodeCase {
  int32_t code;
  int32_t glyph;   // -1: no sprite
  int32_t colour;  // of the record, at stage 1
  bool noShadow;
  int32_t hits;    // to destroy it, 0 when shots pass over it
  int32_t points;
};

class CellCodeTest : public StageMapTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CellCodeTest, ACodeBuildsItsCell) {
  const CodeCase& c = GetParam();
  // Row 15 of the section ends at the top of the filled screen.
  const int32_t i = startWith({{15, 7, static_cast<uint8_t>(c.code)}});
  Figure& sp = cellFigure(i);
  if (c.glyph < 0) {
    EXPECT_FALSE(sp.shown);
    return;
  }
  ASSERT_TRUE(sp.shown);
  EXPECT_EQ(sp.glyph, c.glyph);
  EXPECT_EQ(cell(i).colour, c.colour);
  EXPECT_TRUE(sp.boxed);
  EXPECT_EQ(sp.shadowless, c.noShadow);

  const uint32_t score = s().score;
  const int32_t chain = s().chain;
  for (int32_t hit = 1; hit <= (c.hits ? c.hits : 1); ++hit) {
    Figure& shot = shotAt(0, sp);
    const bool took = shotHitsCells(g(), shot);
    EXPECT_EQ(took, c.hits > 0) << "hit " << hit;
    EXPECT_EQ((shot.shown) == 0, c.hits > 0);
    shot.shown = false;
    EXPECT_EQ(sp.glyph == GLYPH_EXPLOSION, c.hits > 0 && hit == c.hits) << "hit " << hit;
  }
  EXPECT_EQ(s().score - score, static_cast<uint32_t>(c.points));
  EXPECT_EQ(s().chain - chain, c.hits > 0 ? 1 : 0);
}

// Stage 1: default colour 236, slots 118, 160, 83, 126, 169.
INSTANTIATE_TEST_SUITE_P(
    Codes, CellCodeTest,
    ::testing::Values(CodeCase{0, -1, 0, false, 0, 0}, CodeCase{1, 144, 118, true, 0, 0},
                      CodeCase{2, 144, 160, true, 0, 0}, CodeCase{3, 153, 83, true, 0, 0},
                      CodeCase{4, 153, 126, true, 0, 0}, CodeCase{5, 153, 169, true, 0, 0},
                      CodeCase{6, 0, 236, true, 0, 0}, CodeCase{8, 0, 236, true, 0, 0},
                      CodeCase{9, 154, 236, true, 0, 0}, CodeCase{10, 148, 236, false, 1, 5},
                      CodeCase{11, 149, 236, false, 1, 5}, CodeCase{12, 151, 236, false, 1, 5},
                      CodeCase{13, 152, 236, false, 1, 5}, CodeCase{14, 147, 236, false, 1, 5},
                      CodeCase{15, 148, 64, false, 3, 50}, CodeCase{19, 147, 64, false, 3, 50},
                      CodeCase{20, 144, 118, true, -1, 0}, CodeCase{22, 153, 83, true, -1, 0},
                      CodeCase{24, 153, 169, true, -1, 0}, CodeCase{25, 150, 177, false, 1, 5},
                      CodeCase{26, 150, 177, false, 1, 0}, CodeCase{27, 150, 236, false, 1, 0},
                      CodeCase{29, 150, 236, false, 1, 0}, CodeCase{30, 150, 236, false, 1, 0},
                      CodeCase{255, 150, 236, false, 1, 0}),
    [](const auto& param) { return "code_" + std::to_string(param.param.code); });

TEST_F(StageMapTest, AClosedBonusCellAbsorbsOpensAndScoresTheNextBonusValue) {
  startWith({{15, 5, test::cellCode('A')}, {15, 9, test::cellCode('E')}});
  Figure& first = cellFigure(15 * MAP_COLUMNS + 5);
  Figure& second = cellFigure(15 * MAP_COLUMNS + 9);
  const int32_t strength = s().enemiesUntilBoss;

  // Closed it looks like its scenery; the first hit opens it.
  EXPECT_EQ(first.glyph, 144);
  EXPECT_TRUE(shotHitsCells(g(), shotAt(0, first)));
  EXPECT_EQ(first.glyph, 155);
  EXPECT_FALSE(first.shadowless);
  EXPECT_EQ(s().enemiesUntilBoss, strength - 1);

  // Opening, it swallows every shot for 42 frames, each one a point of enemy strength.
  int32_t frames = 0;
  while (true) {
    mapFrame();
    ++frames;
    const uint32_t score = s().score;
    ASSERT_TRUE(shotHitsCells(g(), shotAt(0, first)));
    if (first.glyph == GLYPH_EXPLOSION) {
      EXPECT_EQ(s().score - score, 50u);
      break;
    }
    EXPECT_EQ(s().score, score);
    ASSERT_LT(frames, 100);
  }
  EXPECT_EQ(frames, 42);
  EXPECT_EQ(s().enemiesUntilBoss, strength - 42);
  EXPECT_EQ(s().chain, 1);

  // The explosion turns into rubble after 16 frames, worth 4 points of strength.
  for (int32_t k = 0; k < 15; ++k) mapFrame();
  EXPECT_EQ(first.glyph, GLYPH_EXPLOSION);
  mapFrame();
  EXPECT_EQ(first.glyph, 154);
  EXPECT_EQ(s().enemiesUntilBoss, strength - 46);
  EXPECT_FALSE(shotHitsCells(g(), shotAt(0, first)));

  // The next bonus cell is worth the next value.
  shotFigure(0).shown = false;
  EXPECT_TRUE(shotHitsCells(g(), shotAt(0, second)));
  for (int32_t k = 0; k < 42; ++k) mapFrame();
  const uint32_t score = s().score;
  EXPECT_TRUE(shotHitsCells(g(), shotAt(0, second)));
  EXPECT_EQ(second.glyph, GLYPH_EXPLOSION);
  EXPECT_EQ(s().score - score, 55u);
}

TEST_F(StageMapTest, CalmModeOpensBonusCellsButDestroysNothing) {
  startWith({{15, 5, test::cellCode('A')}, {15, 9, test::cellCode('1')}});
  s().calmMode = 1;
  Figure& bonus = cellFigure(15 * MAP_COLUMNS + 5);
  Figure& block = cellFigure(15 * MAP_COLUMNS + 9);
  const int32_t strength = s().enemiesUntilBoss;
  EXPECT_TRUE(shotHitsCells(g(), shotAt(0, block)));
  EXPECT_EQ(block.glyph, 148);
  EXPECT_TRUE(shotHitsCells(g(), shotAt(0, bonus)));
  EXPECT_EQ(bonus.glyph, 155);
  for (int32_t k = 0; k < 50; ++k) mapFrame();
  EXPECT_TRUE(shotHitsCells(g(), shotAt(0, bonus)));
  EXPECT_NE(bonus.glyph, GLYPH_EXPLOSION);
  EXPECT_EQ(s().enemiesUntilBoss, strength - 3);
  EXPECT_EQ(s().score, 0u);
}

TEST_F(StageMapTest, BonusValuesGrowByATenthRoundedAndCapped) {
  const std::vector<int32_t> want = {50,  55,  60,  66,  72,  79,  86,  94,  100, 110, 120, 130, 140,
                                     150, 160, 170, 180, 190, 200, 220, 240, 260, 280, 300, 330, 360,
                                     390, 420, 460, 500, 550, 600, 660, 720, 790, 860, 940, 1000, 1100,
                                     1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2200, 2400,
                                     2600, 2800, 3000, 3300, 3600, 3900, 4200, 4600, 5000, 5000};
  std::vector<int32_t> got;
  int32_t value = 0;
  for (std::size_t k = 0; k < want.size(); ++k) got.push_back(value = nextBonusValue(value));
  EXPECT_EQ(got, want);
}

TEST_F(StageMapTest, AShotTakesTheFirstCellInSpriteOrderAndPassesExplosions) {
  startWith({{14, 7, test::cellCode('1')}, {15, 7, test::cellCode('1')}});
  Figure& low = cellFigure(14 * MAP_COLUMNS + 7);
  Figure& high = cellFigure(15 * MAP_COLUMNS + 7);
  // Between the two cells both are in reach; the one built first takes it.
  Figure& shot = shotFigure(0);
  shot.x = high.x;
  ASSERT_EQ(low.y - high.y, 18);
  shot.y = static_cast<int16_t>(high.y + 13);
  shot.shown = false;
  EXPECT_FALSE(shotHitsCells(g(), shot)) << "a hidden shot is not tested";
  shot.shown = true;
  EXPECT_TRUE(shotHitsCells(g(), shot));
  EXPECT_EQ(low.glyph, GLYPH_EXPLOSION);
  EXPECT_EQ(high.glyph, 148);
  shot.shown = true;
  EXPECT_TRUE(shotHitsCells(g(), shot));
  EXPECT_EQ(high.glyph, GLYPH_EXPLOSION);
  shot.shown = true;
  EXPECT_FALSE(shotHitsCells(g(), shot)) << "explosions let shots through";
}

struct RubbleCase {
  int32_t strength;
  int32_t after;
};

class RubbleTest : public StageMapTest, public ::testing::WithParamInterface<RubbleCase> {};

TEST_P(RubbleTest, AnExplodedCellBecomesRubbleAndBringsTheBossNearer) {
  const int32_t i = startWith({{15, 7, test::cellCode('T')}});
  Figure& turret = cellFigure(i);
  s().enemiesUntilBoss = GetParam().strength;
  ASSERT_TRUE(shotHitsCells(g(), shotAt(0, turret)));
  EXPECT_EQ(cell(i).fireTimer, 0);
  for (int32_t k = 0; k < 16; ++k) mapFrame();
  EXPECT_EQ(turret.glyph, 154);
  EXPECT_TRUE(turret.shadowless);
  EXPECT_EQ(s().enemiesUntilBoss, GetParam().after);
  EXPECT_EQ(visibleBullets(), 0) << "a destroyed turret never fires";
  for (int32_t k = 0; k < 60; ++k) {
    mapFrame();
    EXPECT_TRUE(turret.colour == 148 || turret.colour == 76);
  }
}

INSTANTIATE_TEST_SUITE_P(Strengths, RubbleTest,
                         ::testing::Values(RubbleCase{10, 6}, RubbleCase{3, 0}, RubbleCase{0, 0}),
                         [](const auto& p) { return "strength_" + test::numberName(p.param.strength); });

// --- turrets ---

struct TurretCase {
  char cell;
  int32_t level;
  int32_t escalation;
  int32_t fireMin;
  int32_t fireMax;
  int32_t firstFrom;  // the first fire timer's range, [from, to)
  int32_t firstTo;
};

class TurretTest : public StageMapTest, public ::testing::WithParamInterface<TurretCase> {};

TEST_P(TurretTest, FireDelaysFollowTheEffectiveLevel) {
  const TurretCase& c = GetParam();
  s().level = c.level;
  s().escalation = c.escalation;
  // 17 empty rows fill the screen; the turret's row enters after them.
  const MapSection section = emptyWith({{17, 7, test::cellCode(c.cell)}}, 32);
  int32_t lowest = INT32_MAX, highest = INT32_MIN;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    seedRandom(g().random, seed);
    startMap(makeMap({1}, {section}));
    const int32_t ring = nextRow();
    const CellRecord& r = cell(ring * MAP_COLUMNS + 7);
    EXPECT_EQ(r.fireMin, c.fireMin);
    EXPECT_EQ(r.fireMax, c.fireMax);
    // One frame has run since it was built.
    EXPECT_GE(r.fireTimer + 1, c.firstFrom);
    EXPECT_LT(r.fireTimer + 1, c.firstTo);
    lowest = std::min(lowest, r.fireTimer + 1);
    highest = std::max(highest, r.fireTimer + 1);
  }
  EXPECT_GE(highest - lowest, (c.firstTo - c.firstFrom) / 2) << "the first fire timer hardly varies";
}

INSTANTIATE_TEST_SUITE_P(
    Levels, TurretTest,
    ::testing::Values(TurretCase{'T', 1, 0, 29, 232, 29, 116}, TurretCase{'T', 5, 5, 20, 160, 20, 80},
                      TurretCase{'T', 20, 10, 20, 60, 20, 30},
                      // The fast turret's first timer draws below a negative number: min to 2 min - max/2.
                      TurretCase{'F', 1, 0, 25, 30, 25, 35}, TurretCase{'F', 2, 0, 20, 22, 20, 29},
                      TurretCase{'F', 1, 16, 15, 15, 15, 23}),
    [](const auto& p) {
      return std::string(p.param.cell == 'F' ? "fast" : "slow") + "_level_" + test::numberName(p.param.level) +
             "_escalation_" + test::numberName(p.param.escalation);
    });

struct AimCase {
  int32_t playerX;  // the player's sprite x, which also moves the field
  int32_t dx;       // player sprite minus turret sprite, then
  int32_t dy;
  bool fires;
};

class TurretAimTest : public StageMapTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(TurretAimTest, ATurretNeverFiresWithThePlayerWithinEightyPixels) {
  const int32_t i = startWith({{12, 7, test::cellCode('T')}});
  Figure& turret = cellFigure(i);
  cell(i).fireTimer = 1;
  // The turret moves down by the scroll speed in the frame it fires.
  player().x = static_cast<int16_t>(GetParam().playerX);
  player().y = static_cast<int16_t>(cell(i).y + scrollSpeed(g()) + GetParam().dy);
  mapFrame();
  ASSERT_EQ(player().x - turret.x, GetParam().dx);
  ASSERT_EQ(player().y - turret.y, GetParam().dy);
  EXPECT_EQ(visibleBullets(), GetParam().fires ? 1 : 0);
  EXPECT_GE(cell(i).fireTimer, cell(i).fireMin) << "the timer restarts either way";
  EXPECT_LT(cell(i).fireTimer, cell(i).fireMax);
  if (GetParam().fires) {
    const Figure& bullet = bulletFigure(0);
    EXPECT_EQ(bullet.x, turret.x + 2);
    EXPECT_EQ(bullet.y, turret.y + 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, TurretAimTest,
                         ::testing::Values(AimCase{126, 27, 79, false}, AimCase{126, 27, -79, false},
                                           AimCase{126, 27, 80, true}, AimCase{168, 78, 0, false},
                                           AimCase{169, 80, 0, true}, AimCase{50, -66, 10, false},
                                           AimCase{30, -90, 10, true}, AimCase{0, -126, -40, true}),
                         [](const auto& p) {
                           return "player_" + test::numberName(p.param.dx) + "_" + test::numberName(p.param.dy) +
                                  "_away";
                         });

// --- the boss stop and the next stage ---

struct StopCase {
  int32_t height;
  int32_t rowsToBarrier;  // after the boss phase begins on a filled screen
};

class BossStopTest : public StageMapTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(BossStopTest, TheMapRunsToASixteenRowLineThenSixBarrierRowsAndStops) {
  startMap(makeMap({1}, {uniformSection(1, GetParam().height, '1')}));
  setMapMode(g(), 3);
  EXPECT_EQ(mapMode(g()), 2);
  int32_t rows = 0;
  while (mapMode(g()) == 2) {
    const int32_t ring = nextRow();
    EXPECT_EQ(shown(ring, 7), 148);
    ASSERT_LT(++rows, 100);
  }
  EXPECT_EQ(rows, GetParam().rowsToBarrier);
  EXPECT_EQ(g().map.row % 16, 0);
  const int32_t stoppedAt = g().map.row;
  EXPECT_EQ(mapMode(g()), 3);
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t ring = nextRow();
    EXPECT_EQ(shown(ring, 7), 108);
    EXPECT_EQ(shown(ring, 0), 108);
    EXPECT_EQ(cell(ring * MAP_COLUMNS + 7).colour, 126);
    EXPECT_FALSE(cell(ring * MAP_COLUMNS + 7).flags & RECORD_HITTABLE);
  }
  EXPECT_EQ(mapMode(g()), 0);
  // Stopped, no row enters and the field scrolls away.
  const int32_t ring = g().map.ringRow;
  for (int32_t k = 0; k < 200; ++k) mapFrame();
  EXPECT_EQ(g().map.ringRow, ring);
  for (int32_t i = 0; i < MAP_CELLS; ++i) EXPECT_FALSE(cellFigure(i).shown) << i;

  // The next stage: a pause, six barrier rows, then the section from where it stopped.
  s().level = 2;
  setMapMode(g(), 2);
  EXPECT_EQ(g().map.colours.slot[0], levelColours(2, false).slot[0]);
  EXPECT_GE(g().map.rowTimer, 120);
  int32_t pause = 0;
  while (g().map.ringRow == ring) {
    mapFrame();
    ++pause;
  }
  EXPECT_GE(pause, 60);
  EXPECT_LT(pause, 91);
  EXPECT_EQ(shown(ring, 7), 108);
  for (int32_t k = 1; k < 6; ++k) EXPECT_EQ(shown(nextRow(), 7), 108);
  EXPECT_EQ(mapMode(g()), 1);
  EXPECT_EQ(g().map.row, stoppedAt);
  EXPECT_EQ(shown(nextRow(), 7), 148);
}

// A filled screen has taken 17 rows.
INSTANTIATE_TEST_SUITE_P(Heights, BossStopTest,
                         ::testing::Values(StopCase{16, 15}, StopCase{48, 15}, StopCase{64, 15}, StopCase{20, 3},
                                           StopCase{17, 16}),
                         [](const auto& p) { return "height_" + test::numberName(p.param.height); });

}  // namespace
}  // namespace zev
