#pragma once
// A game on the shipped fonts, sprite layers and stage map, without a window, sound or music:
// tests make a Game in whatever state they need and step it frame by frame with controls of
// their own.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/status.h"
#include "game/game.h"
#include "game/game_parts.h"
#include "support/game_board.h"

namespace zev::test {

class GameTest : public ::testing::Test {
 public:
  std::unique_ptr<Game> game = std::make_unique<Game>();
  StageMap stageMap;  // a map of the test's own, when useMap is called
  uint32_t frame = 1000;
  int64_t clock = 1049155200;  // 2003-04-01
  uint32_t held = 0;
  uint32_t previousHeld = 0;
  int32_t stickX = 0;
  int32_t stickY = 0;
  bool recorded = false;  // the controls come from a recording: the user presses nothing
  GameStep last;

  void SetUp() override {
    // A fresh game each time, also when a test calls SetUp again for the next case of a table.
    if (game) destroyGame(*game);
    game = std::make_unique<Game>();
    GameResources res = GameBoard::shared().resources();
    res.demoSeed = 12345;
    ASSERT_EQ(createGame(*game, res), STATUS_OK);
  }
  void TearDown() override { destroyGame(*game); }

  void useMap(StageMap map) {
    stageMap = std::move(map);
    game->res.stageMap = &stageMap;
  }

  Game& g() { return *game; }
  GameState& s() { return game->state; }

  // One frame with the buttons held now (triggers follow from the previous frame).
  GameStep step() {
    FrameControls c;
    c.stickX = stickX;
    c.stickY = stickY;
    c.heldButtons = held;
    c.triggeredButtons = held & ~previousHeld;
    c.rawTriggeredButtons = recorded ? 0 : c.triggeredButtons;
    c.frameCounter = frame++;
    c.clockSeconds = clock;
    previousHeld = held;
    last = stepGame(*game, c);
    return last;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }
  // Steps until the condition holds; false when it did not within limit frames.
  bool stepUntil(const std::function<bool()>& done, int limit = 20000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  void press(uint32_t buttons) {
    held |= buttons;
    step();
    held &= ~buttons;
  }
  Screen screen() const { return game->flow.screen; }

  // From the start of playGame to the first frame of the first pass of a game.
  void startGame() {
    ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
    press(1);
    ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
    press(1);
    ASSERT_TRUE(stepUntil([&] { return screen() == Screen::SELECT; }));
    press(1);
    ASSERT_TRUE(stepUntil([&] { return screen() == Screen::PLAY; }));
  }
};

}  // namespace zev::test
