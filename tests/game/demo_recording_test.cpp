// The attract demo's recording (content/demo/demo.rec), played as the game plays it: from the
// title's timeout, the recorded bytes standing in for the controls from the poll after the demo
// pass begins. Whatever the frame counter when the demo starts (the title's length decides it,
// and several rules go by its parity), it must show real play and not lose its life early.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "common/endian.h"
#include "game/game_fixture.h"
#include "input/input.h"

namespace zev {
namespace {

using test::GameTest;

// ZEV_DEMO_RECORDING names another recording to try (scripts/make-demo.sh does).
std::vector<uint8_t> recording() {
  const char* other = std::getenv("ZEV_DEMO_RECORDING");
  std::ifstream in(other && *other ? std::string(other) : std::string(ZEV_SOURCE_DIR) + "/content/demo/demo.rec",
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct DemoRun {
  int frames = 0;        // frames of the demo pass's frame loop
  int firstDeath = -1;   // frame of the loop at which the player was hit, -1 when never
  int moved = 0;         // frames the stick was not at rest
  int enemiesDown = 0;   // enemies and rocks that exploded
  int cellsDown = 0;     // map cells that exploded
  int items = 0;         // items collected
  int32_t endFrame = 0;  // stageFrame when it ended
};

class DemoRecording : public GameTest {
 public:
  DemoRun play(uint32_t startFrame, const std::vector<uint8_t>& rec) {
    frame = startFrame;
    res().demoSeed = readBe32(rec.data());
    DemoRun run;
    bool playback = false;
    int index = 0;
    bool wasDemo = false;
    uint8_t seenEnemy[ENEMY_COUNT + ROCK_COUNT] = {};
    uint8_t seenCell[MAP_CELLS] = {};
    for (int guard = 0; guard < 20000; ++guard) {
      recorded = playback && index < PLAYBACK_FRAMES;
      if (recorded) {
        decodePlaybackByte(rec[4 + static_cast<std::size_t>(index++)], stickX, stickY, held);
      } else {
        stickX = stickY = 0;
        held = 0;
      }
      const int32_t multiplier = s().multiplier, power = s().shotPower, itemBonus = s().itemBonus;
      step();
      if (last.playback == Playback::START) playback = true;
      const bool demo = s().demoMode && screen() == Screen::PLAY;
      if (wasDemo && !demo) break;
      wasDemo = demo;
      if (!demo) continue;
      ++run.frames;
      if (stickX || stickY) ++run.moved;
      if (s().deathTimer > 0 && run.firstDeath < 0) run.firstDeath = run.frames;
      if (s().multiplier > multiplier || s().shotPower > power || s().itemBonus > itemBonus) ++run.items;
      run.endFrame = s().stageFrame;
      for (int32_t i = 0; i < ENEMY_COUNT + ROCK_COUNT; ++i) {
        const Figure& sp = i < ENEMY_COUNT ? g().enemies[i].figure : g().rocks[i - ENEMY_COUNT].figure;
        const bool exploding = (sp.shown) && sp.glyph == GLYPH_EXPLOSION;
        if (exploding && !seenEnemy[i]) ++run.enemiesDown;
        seenEnemy[i] = exploding;
      }
      for (int32_t i = 0; i < MAP_CELLS; ++i) {
        const Figure& sp = g().map.cells[i].figure;
        const bool exploding = (sp.shown) && sp.glyph == GLYPH_EXPLOSION;
        if (exploding && !seenCell[i]) ++run.cellsDown;
        seenCell[i] = exploding;
      }
    }
    return run;
  }
  GameResources& res() { return g().res; }
};

TEST_F(DemoRecording, ShowsRealPlayWhateverTheTitleLasted) {
  const std::vector<uint8_t> rec = recording();
  ASSERT_EQ(rec.size(), 4u + PLAYBACK_FRAMES);
  int items = 0, survived = 0;
  for (uint32_t start = 1000; start < 1008; ++start) {
    SetUp();
    const DemoRun run = play(start, rec);
    SCOPED_TRACE("frame counter at the start " + std::to_string(start));
    EXPECT_TRUE(run.firstDeath < 0 || run.firstDeath > 1500) << "hit at frame " << run.firstDeath;
    EXPECT_GE(run.frames, 1500);
    EXPECT_GT(run.moved, 300);
    EXPECT_GE(run.enemiesDown, 10);
    EXPECT_GE(run.cellsDown, 10);
    items += run.items > 0 ? 1 : 0;
    survived += run.firstDeath < 0 || run.firstDeath > 1500 ? 1 : 0;
    std::printf("start %u: %d frames, first hit %d, %d enemies, %d cells, %d items, ended at stage frame %d\n",
                start, run.frames, run.firstDeath, run.enemiesDown, run.cellsDown, run.items, run.endFrame);
  }
  std::printf("summary: %d of 8 starts live through 1500 frames, %d of 8 collect an item\n", survived, items);
  EXPECT_GE(items, 4);  // an item in at least half of the starts
}

}  // namespace
}  // namespace zev
