// The stage map the game ships, against the rules its content keeps (docs/map-format.md): every
// section is played, turrets stand where the parallax always shows them, and the first stages
// bring in one threat at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "common/status.h"
#include "game/stage_map_file.h"

namespace zev {
namespace {

constexpr uint8_t HARD_FIRST = 15, HARD_LAST = 19;
constexpr uint8_t SLOW_TURRET = 25, FAST_TURRET = 26;

class ShippedMap : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(loadStageMap(map, (std::string(ZEV_BINARY_DIR) + "/zev.map").c_str()), STATUS_OK);
  }

  const MapSection& sectionAt(std::size_t entry) const {
    const int32_t id = std::abs(map.sequence[entry]);
    for (const MapSection& s : map.sections)
      if (s.id == id) return s;
    ADD_FAILURE() << "entry " << entry << " names no section";
    return map.sections.front();
  }

  // The first sequence entry whose section holds a cell with a code in first..last.
  std::size_t firstEntryWith(uint8_t first, uint8_t last) const {
    for (std::size_t e = 0; e < map.sequence.size(); ++e) {
      const std::vector<uint8_t>& cells = sectionAt(e).cells;
      if (std::any_of(cells.begin(), cells.end(), [&](uint8_t c) { return c >= first && c <= last; })) return e;
    }
    return map.sequence.size();
  }

  StageMap map;
};

TEST_F(ShippedMap, EverySectionIsPlayed) {
  std::set<int32_t> played;
  for (int16_t entry : map.sequence) played.insert(std::abs(entry));
  for (const MapSection& s : map.sections) EXPECT_TRUE(played.count(s.id)) << "section " << s.id;
}

TEST_F(ShippedMap, TurretsStandInTheColumnsThatAreAlwaysOnScreen) {
  // With the player at either edge the field's parallax hides columns 0-1 or 13-14.
  for (const MapSection& s : map.sections)
    for (std::size_t i = 0; i < s.cells.size(); ++i)
      if (s.cells[i] == SLOW_TURRET || s.cells[i] == FAST_TURRET) {
        const std::size_t column = i % MAP_COLUMNS;
        EXPECT_TRUE(column >= 2 && column <= 12) << "section " << s.id << " row " << i / MAP_COLUMNS << " column "
                                                 << column;
      }
}

TEST_F(ShippedMap, TheFirstStagesBringInOneThreatAtATime) {
  // Formations first (the first sections, the demo's scenery too, have nothing that shoots),
  // then slow turrets; hard blocks and fast turrets come after the first stage's length.
  const std::size_t turret = firstEntryWith(SLOW_TURRET, FAST_TURRET);
  const std::size_t hard = firstEntryWith(HARD_FIRST, HARD_LAST);
  const std::size_t fast = firstEntryWith(FAST_TURRET, FAST_TURRET);
  EXPECT_GE(turret, 4u);
  EXPECT_GT(hard, turret);
  EXPECT_GE(hard, 12u);
  EXPECT_GE(fast, 60u);  // past the third stage, whose rocks want room to dodge
}

}  // namespace
}  // namespace zev
