// The pilot playing real games on the shipped fonts and map: it lives through the first stage
// and the attract demo, a seed always gives the same play, and it plays from the sprite layers
// alone. Two hand-run tests print the figures of docs/pilot.md and a table of demo seeds.
#include "tools/headless/pilot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "game/game_fixture.h"

namespace zev {
namespace {

// A sanitized frame costs many times an optimized one: there the games are fewer and the
// optimized build makes the real check.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

constexpr int64_t FIRST_CLOCK = 1049155200;  // 2003-04-01

struct Outcome {
  int32_t firstHit = -1;  // the frame of play at which the player was first hit; -1 never
  int32_t frames = 0;     // frames of play
  int32_t deaths = 0;
  int32_t stage = 1;      // the stage played last
  int32_t destroyed = 0;  // enemies, rocks and bosses seen exploding
  int32_t bosses = 0;     // of which bosses
  int32_t cells = 0;      // map cells seen exploding
  int32_t items = 0;      // items seen caught
  uint32_t score = 0;
  uint64_t trace = 1469598103934665603u;  // the controls, hashed
};

// Counts what a watcher of the screen counts: sprites turning into the explosion glyph, and
// items that vanish on the player.
struct Watcher {
  uint8_t glyphs[GAME_LAYERS][256] = {};

  static bool shown(const SpriteLayer& layer, int32_t i) { return (layer.sprites[i].flags & SPRITE_VISIBLE) != 0; }

  void look(const Game& g, Outcome& out) {
    struct Range {
      int32_t layer, first, count;
      int32_t* counter;
    };
    const int32_t bosses = out.bosses;
    const Range ranges[] = {{ENEMY_LAYER, 1, ENEMY_COUNT, &out.destroyed},
                            {ROCK_LAYER, 1, ROCK_COUNT, &out.destroyed},
                            {BANNER_LAYER, BOSS_SPRITE, 1, &out.bosses},
                            {MAP_LAYER, 0, MAP_CELLS, &out.cells}};
    for (const Range& r : ranges) {
      const SpriteLayer& layer = *g.res.layers[r.layer];
      for (int32_t i = r.first; i < r.first + r.count; ++i) {
        const uint8_t glyph = shown(layer, i) ? layer.sprites[i].glyph : 0;
        if (glyph == GLYPH_EXPLOSION && glyphs[r.layer][i] != 0 && glyphs[r.layer][i] != GLYPH_EXPLOSION) ++*r.counter;
        glyphs[r.layer][i] = shown(layer, i) ? glyph : 0;
      }
    }
    out.destroyed += out.bosses - bosses;
    const SpriteLayer& shots = *g.res.layers[SHOT_LAYER];
    const Sprite& player = g.res.layers[ENEMY_LAYER]->sprites[0];
    for (int32_t i = FIRST_BULLET_SPRITE; i < FIRST_BULLET_SPRITE + BULLET_COUNT; ++i) {
      const uint8_t before = glyphs[SHOT_LAYER][i];
      const Sprite& s = shots.sprites[i];
      if (before != 0 && before != GLYPH_BULLET && !shown(shots, i) && std::abs(s.x - player.x - 2) < 14 &&
          std::abs(s.y - player.y - 2) < 14)
        ++out.items;
      glyphs[SHOT_LAYER][i] = shown(shots, i) ? s.glyph : 0;
    }
  }
};

// Sprite layers of the test's own, not the game's, holding only what is on screen of the game's.
struct Mirror {
  SpriteLayer layers[GAME_LAYERS];

  Mirror() {
    test::GameBoard& board = test::GameBoard::shared();
    for (int32_t n = 0; n < GAME_LAYERS; ++n)
      if (createSpriteLayer(layers[n], board.bitmap, board.layers[n].font, board.layers[n].spriteCount) != STATUS_OK)
        std::abort();
  }

  std::array<const SpriteLayer*, GAME_LAYERS> copy(const Game& g) {
    std::array<const SpriteLayer*, GAME_LAYERS> view{};
    for (int32_t n = 0; n < GAME_LAYERS; ++n) {
      const SpriteLayer& from = *g.res.layers[n];
      for (uint32_t i = 0; i < from.spriteCount; ++i) {
        const Sprite& s = from.sprites[i];
        Sprite& m = layers[n].sprites[i];
        m.glyph = m.colour = 0;
        m.x = m.y = 0;
        m.flags = 0;
        if (!(s.flags & SPRITE_VISIBLE)) continue;
        m.glyph = s.glyph;
        m.colour = s.colour;
        m.x = s.x;
        m.y = s.y;
        m.flags = s.flags & (SPRITE_VISIBLE | SPRITE_BOX | SPRITE_NO_SHADOW);
      }
      view[static_cast<std::size_t>(n)] = &layers[n];
    }
    return view;
  }
};

class PilotGame : public test::GameTest {
 public:
  // A game started from the title, played by the pilot until the game is over, the stage after
  // lastStage begins or frameLimit frames have been played. The game is read only for the report.
  // The game's clock, from which every pass seeds the game's generator, follows the seed too.
  Outcome play(uint32_t seed, int32_t lastStage, int32_t frameLimit, const PilotOptions& options = {},
               const std::function<void(const PilotControls&)>& check = {}, uint32_t pilotSeed = 0) {
    fresh();
    clock = FIRST_CLOCK + int64_t{seed} * 86400;
    startGame();
    if (HasFatalFailure()) return {};
    return run(pilotSeed ? pilotSeed : seed, lastStage, frameLimit, options, check);
  }

  // The attract demo as the title starts it when left alone, played by the pilot instead of the
  // recording, as it would be recorded.
  Outcome playDemo(uint32_t demoSeed) {
    fresh();
    g().res.demoSeed = demoSeed;
    if (!stepUntil([&] { return screen() == Screen::TITLE; }) ||
        !stepUntil([&] { return screen() == Screen::PLAY && s().demoMode; }))
      ADD_FAILURE() << "no demo";
    return run(demoSeed, INT32_MAX, 3000, {}, {});
  }

  Outcome run(uint32_t pilotSeed, int32_t lastStage, int32_t frameLimit, const PilotOptions& options,
              const std::function<void(const PilotControls&)>& check) {
    Outcome out;
    const int64_t start = clock;
    auto pilot = std::make_unique<Pilot>();
    initPilot(*pilot, pilotSeed, options);
    auto watcher = std::make_unique<Watcher>();
    drawGame(*game);  // the sprites of the frame the pilot sees first
    while (out.frames < frameLimit && (screen() == Screen::PLAY || screen() == Screen::PASS_START) &&
           s().level <= lastStage) {
      const PilotControls c = steerPilot(*pilot, g().res.layers);
      if (check) check(c);
      for (int32_t v : {c.stickX + 1, c.stickY + 1, static_cast<int32_t>(c.heldButtons)}) {
        out.trace ^= static_cast<uint64_t>(v);
        out.trace *= 1099511628211u;
      }
      const bool alive = s().deathTimer == 0;
      clock = start + out.frames / 60;
      stepPilot(c);
      ++out.frames;
      if (alive && s().deathTimer > 0 && !g().flow.gameOverPass) {
        ++out.deaths;
        if (out.firstHit < 0) out.firstHit = out.frames;
      }
      watcher->look(g(), out);
      out.stage = s().level;
    }
    out.score = s().score;
    return out;
  }

  // One frame of the pilot's controls, and its sprites written as the play loop has them drawn. In
  // the demo they stand for the recording: they are not a user's presses, which would end it.
  void stepPilot(const PilotControls& c) {
    FrameControls f{.stickX = c.stickX, .stickY = c.stickY, .heldButtons = c.heldButtons};
    f.triggeredButtons = c.heldButtons & ~previousHeld;
    f.rawTriggeredButtons = s().demoMode ? 0 : f.triggeredButtons;
    f.frameCounter = frame++;
    f.clockSeconds = clock;
    previousHeld = c.heldButtons;
    last = stepGame(*game, f);
    drawGame(*game);
  }

  // A new game from the start of playGame, for each play.
  void fresh() {
    TearDown();
    game = std::make_unique<Game>();
    frame = 1000;
    held = previousHeld = 0;
    stickX = stickY = 0;
    SetUp();
  }
};

// The pilot reads the screen by its own knowledge of where the game draws what; the game moving a
// figure to another layer or slot, or giving it another glyph, must not leave the pilot blind.
TEST(PilotScreen, KnowsWhereTheGameDrawsEachFigure) {
  const struct {
    const char* what;
    int32_t pilot, game;
  } cases[] = {
      {"layers", screen::LAYERS, GAME_LAYERS},
      {"shot layer", screen::SHOT_LAYER, SHOT_LAYER},
      {"enemy layer", screen::ENEMY_LAYER, ENEMY_LAYER},
      {"rock layer", screen::ROCK_LAYER, ROCK_LAYER},
      {"banner layer", screen::BANNER_LAYER, BANNER_LAYER},
      {"map layer", screen::MAP_LAYER, MAP_LAYER},
      {"shots", screen::SHOT_COUNT, SHOT_COUNT},
      {"enemies", screen::ENEMY_COUNT, ENEMY_COUNT},
      {"rocks", screen::ROCK_COUNT, ROCK_COUNT},
      {"bullets", screen::BULLET_COUNT, BULLET_COUNT},
      {"first bullet", screen::FIRST_BULLET_SPRITE, FIRST_BULLET_SPRITE},
      {"boss", screen::BOSS_SPRITE, BOSS_SPRITE},
      {"map columns", screen::MAP_COLUMNS, MAP_COLUMNS},
      {"map cells", screen::MAP_CELLS, MAP_CELLS},
      {"bullet glyph", screen::GLYPH_BULLET, GLYPH_BULLET},
      {"enemy glyph", screen::GLYPH_ENEMY, GLYPH_ENEMY},
      {"hit glyph", screen::GLYPH_HIT_FLASH, GLYPH_HIT_FLASH},
      {"explosion glyph", screen::GLYPH_EXPLOSION, GLYPH_EXPLOSION},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pilot, c.game) << c.what;
}

TEST_F(PilotGame, LivesThroughFifteenHundredFramesOfTheFirstStageOnMostSeeds) {
  const uint32_t seeds = SANITIZED ? 5 : 20;
  uint32_t survived = 0;
  int32_t destroyed = 0, cells = 0;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    const Outcome o = play(seed, 1, 1500);
    ASSERT_FALSE(HasFatalFailure());
    if (o.firstHit < 0) ++survived;
    destroyed += o.destroyed;
    cells += o.cells;
    std::printf("seed %u: first hit %d, destroyed %d, cells %d, items %d, score %u\n", seed, o.firstHit, o.destroyed,
                o.cells, o.items, o.score);
  }
  EXPECT_GE(survived * 10, seeds * 8) << survived << " of " << seeds;
  // It does not survive by hiding: it shoots formations down and clears cells.
  EXPECT_GE(destroyed, static_cast<int32_t>(seeds) * 10);
  EXPECT_GE(cells, static_cast<int32_t>(seeds));
}

TEST_F(PilotGame, ASeedPlaysTheSameGameEveryTime) {
  const int32_t frames = SANITIZED ? 600 : 2000;
  const Outcome first = play(7, 1, frames);
  const Outcome again = play(7, 1, frames);
  EXPECT_EQ(first.trace, again.trace);
  EXPECT_EQ(first.score, again.score);
  EXPECT_EQ(first.destroyed, again.destroyed);
  // The pilot's own seed alone changes its play in the same game.
  EXPECT_NE(play(7, 1, frames, {}, {}, 8).trace, first.trace);
}

TEST_F(PilotGame, PlaysFromWhatIsOnScreenAlone) {
  // A second pilot with the same seed and handicaps, shown copies of the visible sprites that
  // belong to no game, must answer every frame as the first one does on the game's own layers.
  for (const PilotOptions& options : {PilotOptions{}, PilotOptions{.reaction = 8, .hold = 8, .aimError = 4}}) {
    auto mirror = std::make_unique<Mirror>();
    auto twin = std::make_unique<Pilot>();
    initPilot(*twin, 3, options);
    int32_t frames = 0, differ = 0;
    play(3, 1, SANITIZED ? 600 : 2000, options, [&](const PilotControls& c) {
      const PilotControls t = steerPilot(*twin, mirror->copy(g()));
      ++frames;
      if (t.stickX != c.stickX || t.stickY != c.stickY || t.heldButtons != c.heldButtons) ++differ;
    });
    EXPECT_GT(frames, 500) << "reaction " << options.reaction;
    EXPECT_EQ(differ, 0) << "reaction " << options.reaction;
  }
}

TEST_F(PilotGame, ALateReactionSeesNothingNewerThanItsReaction) {
  // Twins of a pilot with an 8-frame reaction, one shown three frames without the player in the
  // middle of play: for 8 frames they answer alike, then the one that saw the player vanish lets
  // go of the controls. A pilot without the handicap lets go at once.
  constexpr int32_t REACTION = 8;
  for (int32_t reaction : {REACTION, 0}) {
    const PilotOptions options{.reaction = reaction};
    auto mirror = std::make_unique<Mirror>();
    auto plain = std::make_unique<Pilot>(), warned = std::make_unique<Pilot>();
    initPilot(*plain, 5, options);
    initPilot(*warned, 5, options);
    int32_t step = 0, hidden = -1, firstDifference = -1, lettingGo = 0;
    play(5, 1, 1400, options, [&](const PilotControls&) {
      auto view = mirror->copy(g());
      const PilotControls p = steerPilot(*plain, view);
      Sprite& player = mirror->layers[ENEMY_LAYER].sprites[0];
      if (step >= 1000 && (hidden < 0 || step < hidden + 3) && (player.flags & SPRITE_VISIBLE) &&
          player.glyph != GLYPH_EXPLOSION) {
        if (hidden < 0) hidden = step;
        player.flags = 0;
      }
      const PilotControls w = steerPilot(*warned, view);
      if (firstDifference < 0 && (p.stickX != w.stickX || p.stickY != w.stickY || p.heldButtons != w.heldButtons))
        firstDifference = step;
      if (hidden >= 0 && step >= hidden + reaction && step < hidden + reaction + 3 && w.stickX == 0 && w.stickY == 0 &&
          w.heldButtons == 0)
        ++lettingGo;
      ++step;
    });
    ASSERT_GE(hidden, 0) << "reaction " << reaction;
    EXPECT_GE(firstDifference, hidden + reaction) << "reaction " << reaction;
    EXPECT_LE(firstDifference, hidden + reaction + 2) << "reaction " << reaction;
    EXPECT_EQ(lettingGo, 3) << "reaction " << reaction;
  }
}

TEST_F(PilotGame, KeepsTheStickWhereItIsForItsHoldTime) {
  constexpr int32_t HOLD = 8;
  std::vector<int32_t> runs;  // frames each position of the stick was kept, the player alive throughout
  int32_t lastX = 0, lastY = 0, run = 0;
  play(2, 1, SANITIZED ? 600 : 3000, {.hold = HOLD}, [&](const PilotControls& c) {
    const Figure& player = g().player.figure;
    const bool alive = player.shown && player.glyph != GLYPH_EXPLOSION;
    if (!alive) {
      run = -1000;  // a run the player's death cut short does not count
    } else if (c.stickX != lastX || c.stickY != lastY) {
      if (run > 0) runs.push_back(run);
      run = 0;
    }
    lastX = c.stickX;
    lastY = c.stickY;
    ++run;
  });
  ASSERT_GT(runs.size(), 20u);  // it does move
  EXPECT_GE(*std::min_element(runs.begin(), runs.end()), HOLD);
}

TEST_F(PilotGame, PlaysTheAttractDemoThroughWithoutALoss) {
  // The demo's own seed, and others the recording could take.
  const std::vector<uint32_t> seeds = SANITIZED ? std::vector<uint32_t>{12345} : std::vector<uint32_t>{12345, 1, 2, 3, 4};
  for (uint32_t seed : seeds) {
    const Outcome o = playDemo(seed);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(o.firstHit, -1) << "demo seed " << seed;
    EXPECT_GT(o.frames, 2000) << "demo seed " << seed;
    EXPECT_GE(o.destroyed, 10) << "demo seed " << seed;
    EXPECT_GE(o.cells, 10) << "demo seed " << seed;
  }
}

// For choosing the demo's seed: what the pilot does in the demo of seeds 1 to 100. Run by hand.
TEST_F(PilotGame, DISABLED_DemoSeeds) {
  std::printf("| demo seed | frames to the first hit | enemies destroyed | cells destroyed | items caught |\n");
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    const Outcome o = playDemo(seed);
    ASSERT_FALSE(HasFatalFailure());
    std::printf("| %u | %d | %d | %d | %d |\n", seed, o.firstHit, o.destroyed, o.cells, o.items);
  }
}

// The figures of docs/pilot.md: 20 games from stage 1 until stage 3 is over, the game is over or
// ten minutes of play have passed. Run by hand (--gtest_also_run_disabled_tests).
TEST_F(PilotGame, DISABLED_Figures) {
  std::printf("| seed | frames to the first hit | frames played | lives lost | stages cleared | enemies destroyed | "
              "of them bosses | cells destroyed | items caught | score |\n");
  std::printf("| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
  Outcome sum;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const Outcome o = play(seed, 3, 36000);
    ASSERT_FALSE(HasFatalFailure());
    char hit[16] = "none";
    if (o.firstHit >= 0) std::snprintf(hit, sizeof hit, "%d", o.firstHit);
    std::printf("| %u | %s | %d | %d | %d | %d | %d | %d | %d | %u |\n", seed, hit, o.frames, o.deaths, o.stage - 1,
                o.destroyed, o.bosses, o.cells, o.items, o.score);
    sum.frames += o.frames;
    sum.deaths += o.deaths;
    sum.stage += o.stage - 1;
    sum.destroyed += o.destroyed;
    sum.bosses += o.bosses;
    sum.cells += o.cells;
    sum.items += o.items;
    sum.score += o.score;
  }
  std::printf("| all | | %d | %d | %d | %d | %d | %d | %d | %u |\n", sum.frames, sum.deaths, sum.stage - 1,
              sum.destroyed, sum.bosses, sum.cells, sum.items, sum.score);
}

}  // namespace
}  // namespace zev
