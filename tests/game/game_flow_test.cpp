// The game's flow: the title and its hidden code, the select, passes, deaths, the game over,
// the stage clear and the end of a game.
#include "game/game_flow.h"

#include "game/game_fixture.h"

namespace zev {
namespace {

using test::GameTest;

// Bit 0 of the button mask. press(FIRE) holds it for one step, and a trigger needs the bit clear
// in the frame before, so a second press right after the first, with no step between, would
// trigger nothing.
constexpr uint32_t FIRE = 1;

TEST_F(GameTest, AGameStartsAtTheTitleAndReachesItsFirstPass) {
  EXPECT_EQ(screen(), Screen::NONE);
  step();
  EXPECT_EQ(screen(), Screen::START);
  EXPECT_EQ(g().picture, Picture::BLANK);
  startGame();
  EXPECT_EQ(s().level, 1);
  EXPECT_EQ(s().lives, 3);
  EXPECT_EQ(s().character, FIRST_CHARACTER);
  EXPECT_EQ(g().backup.characterStats[0].starts, 1u);
  EXPECT_EQ(s().statsRecord, 0);
  EXPECT_GE(s().enemiesUntilBoss, 500);
  EXPECT_LT(s().enemiesUntilBoss, 600);
  EXPECT_EQ(s().stageTimeBonus, 10000 - 1);  // the first frame has run
  EXPECT_EQ(s().deathTimer, 0);
  EXPECT_EQ(s().stageRunning, 1);
}

TEST_F(GameTest, TheTitleShowsBothRankingsAndThenTheTitleForFiveHundredFramesBeforeTheDemo) {
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
  int rankingFrames = 0;
  // stepUntil returns with the first ranking frame already run, so counting before each step
  // includes that frame.
  while (screen() == Screen::TITLE_RANKING && g().flow.titlePhase == 1) {
    ++rankingFrames;
    step();
  }
  EXPECT_EQ(rankingFrames, 709);  // until the first row's column is past x -44
  int blank = 0;
  while (screen() == Screen::TITLE_BLANK) {
    ++blank;
    step();
  }
  EXPECT_EQ(blank, 8);
  EXPECT_EQ(g().flow.titlePhase, 2);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
  int titleFrames = 0;
  while (screen() == Screen::TITLE) {
    ++titleFrames;
    step();
  }
  EXPECT_EQ(titleFrames, 500);
  EXPECT_EQ(s().demoMode, 1);
}

TEST_F(GameTest, ButtonsTwoAndThreeLeaveForTheServiceMenu) {
  // Leaving must work from each of the three screens, so every case starts from a fresh game and
  // walks forward by fire presses as far as it needs.
  for (Screen at : {Screen::TITLE_RANKING, Screen::TITLE, Screen::SELECT}) {
    SetUp();
    ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
    if (at != Screen::TITLE_RANKING) {
      press(FIRE);
      ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
    }
    if (at == Screen::SELECT) {
      press(FIRE);
      ASSERT_TRUE(stepUntil([&] { return screen() == Screen::SELECT; }));
    }
    // Bits 2 and 3 go down together, and the very step that sees them must report leave.
    held = 0xC;
    EXPECT_TRUE(step().leave);
    held = 0;
  }
}

struct CodeCase {
  const char* name;
  // A repeated entry is a direction held for longer, and 0 is a frame at rest.
  std::vector<int> directions;  // held directions, one per frame (1 left, 2 right, 4 up, 8 down)
  bool hidden;
};

class HiddenCodeTest : public GameTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(HiddenCodeTest, TheDirectionCodeOnTheTitle) {
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
  press(FIRE);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
  step();  // a frame at rest: the code begins from no direction
  for (int d : GetParam().directions) {
    // Bits become stick axes, so a value with two bits is a diagonal: 5 (1 + 4) gives stickX -1
    // and stickY -1. Left wins over right and up over down if both are set.
    stickX = d & 1 ? -1 : d & 2 ? 1 : 0;
    stickY = d & 4 ? -1 : d & 8 ? 1 : 0;
    step();
  }
  // One more frame at rest follows the last direction before the result is read, so the flag must
  // also survive the release.
  stickX = stickY = 0;
  step();
  EXPECT_EQ(s().hiddenMode, GetParam().hidden ? 1 : 0);
}

// Down, down, left, up, right, left, down, each from no direction.
INSTANTIATE_TEST_SUITE_P(
    Codes, HiddenCodeTest,
    ::testing::Values(CodeCase{"exact", {8, 0, 8, 0, 1, 0, 4, 0, 2, 0, 1, 0, 8}, true},
                      CodeCase{"held_and_with_pauses", {8, 8, 8, 0, 0, 8, 0, 1, 1, 0, 0, 0, 4, 0, 2, 0, 1, 0, 8}, true},
                      CodeCase{"wrong_direction_restarts", {8, 0, 8, 0, 1, 0, 2, 0, 2, 0, 1, 0, 8}, false},
                      CodeCase{"wrong_then_whole_code", {8, 0, 2, 0, 8, 0, 8, 0, 1, 0, 4, 0, 2, 0, 1, 0, 8}, true},
                      CodeCase{"diagonal_restarts", {8, 0, 8, 0, 1, 0, 5, 0, 2, 0, 1, 0, 8}, false},
                      CodeCase{"unfinished", {8, 0, 8, 0, 1, 0, 4, 0, 2, 0, 1}, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(GameTest, HiddenModeStartsWithEscalationSixteenAndTheRedTitle) {
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
  press(FIRE);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
  // The flag is set directly, without the stick code; the fire press on the title then has to turn
  // it into the settings below.
  s().hiddenMode = 1;
  press(FIRE);
  EXPECT_EQ(s().escalation, 16);
  EXPECT_EQ(g().map.turretBulletSpeed, 4);
  EXPECT_EQ(g().director.bulletSpeedBonus, 4);
}

TEST_F(GameTest, LockedCharactersCannotBeChosenAndTheTimeoutPicksAnAvailableOne) {
  g().backup.levelRanking[0].level = 4;  // characters 0 to 5 are open
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
  press(FIRE);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
  press(FIRE);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::SELECT; }));
  EXPECT_EQ(s().highestLevel, 4);
  // Up from character 0 wraps to character 14, locked until level 32.
  stickY = -1;
  step();
  stickY = 0;
  step();
  EXPECT_EQ(g().flow.selection, 14);
  press(FIRE);
  EXPECT_EQ(g().flow.confirmed, 0);
  // Left alone, the select confirms an available character by itself.
  steps(600);
  EXPECT_EQ(g().flow.confirmed, 0);
  step();
  EXPECT_EQ(g().flow.confirmed, 1);
  ASSERT_TRUE(stepUntil([&] { return screen() != Screen::SELECT; }));
  EXPECT_LE(unlockLevel(s().character - FIRST_CHARACTER), 4);
}

TEST_F(GameTest, TheSelectListEasesBackAfterAMove) {
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
  press(FIRE);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
  press(FIRE);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::SELECT; }));
  stickY = 1;
  step();
  EXPECT_EQ(g().flow.selection, 1);
  // A quarter of 30 is 7 in whole numbers, so 23 is left after the first frame.
  EXPECT_EQ(g().flow.selectOffset, 30 - 7);  // the move, then a quarter back
  step();  // held: no second move
  EXPECT_EQ(g().flow.selection, 1);
  stickY = 0;
  // The offset has to reach exactly 0. Quarters rounded down would by themselves stop at 3, as 3 /
  // 4 is 0.
  ASSERT_TRUE(stepUntil([&] { return g().flow.selectOffset == 0; }, 40));
}

// A pass that ends in a death: the hit, the explosion, the next pass.
void dieOnce(GameTest& t) {
  // Needs a running pass. On return the first PLAY frame of the next pass has already run, which
  // is why callers expect timers one lower and start their frame counts at 1.
  hitPlayer(t.g());
  ASSERT_TRUE(t.stepUntil([&] { return t.screen() == Screen::PASS_START; }, 200));
  ASSERT_TRUE(t.stepUntil([&] { return t.screen() == Screen::PLAY; }, 10));
}

TEST_F(GameTest, ThreeDeathsEndTheGameAfterTheGameOverPass) {
  startGame();
  dieOnce(*this);
  EXPECT_EQ(s().lives, 2);
  EXPECT_EQ(g().flow.freshLife, 1);
  dieOnce(*this);
  dieOnce(*this);
  EXPECT_EQ(s().lives, 0);
  EXPECT_EQ(g().flow.gameOverPass, 1);
  EXPECT_EQ(s().deathTimer, 300 - 1);
  EXPECT_EQ(g().player.figure.shown, 0u);
  EXPECT_EQ(g().banners.glyphs[0].glyph, s().character);  // the side banner
  EXPECT_GT(g().backup.characterStats[0].playTimeTotal + 1, 0u);
  // Without music the silence is current at once: the pass ends when the timer runs out.
  int frames = 1;
  bool saved = false;
  while (screen() == Screen::PLAY) {
    saved |= step().saveBackup;
    ++frames;
  }
  EXPECT_EQ(frames, 301);
  EXPECT_TRUE(saved || stepUntil([&] { return last.saveBackup; }, 1));
  EXPECT_EQ(s().lives, -1);
  EXPECT_EQ(screen(), Screen::CREDIT);
  EXPECT_EQ(g().backup.scoreRanking[9].character, FIRST_CHARACTER);
  EXPECT_NE(g().backup.characterStats[0].playTimeShortest, 65535);
}

TEST_F(GameTest, FireHeldEndsTheGameOverPassAfterSixtyFrames) {
  startGame();
  // With one life left, a single death leads to the game over pass.
  s().lives = 1;
  dieOnce(*this);
  ASSERT_EQ(g().flow.gameOverPass, 1);
  // Held for the whole pass, not pressed once, since the early end depends on the button being
  // down.
  held = FIRE;
  int frames = 1;
  while (screen() == Screen::PLAY) {
    step();
    ++frames;
  }
  EXPECT_EQ(frames, 62);  // stageFrame 61 is the first above 60; the loop ends after it
}

TEST_F(GameTest, WhatTheRankingsUnlockStaysUnlockedAtTheNextCredit) {
  // A level ranking that opens characters 0 to 7, and a score ranking that the first game beats
  // on stage 1: the record in play then follows the game (stage 1), the unlocks must not.
  for (int32_t r = 0; r < RANKING_ROWS; ++r) {
    g().backup.scoreRanking[r] = {static_cast<uint32_t>(100 - r), 2, FIRST_CHARACTER, 0};
    g().backup.levelRanking[r] = {50, static_cast<int16_t>(r == 0 ? 8 : 2), FIRST_CHARACTER, 0};
  }
  startGame();
  EXPECT_EQ(s().highestLevel, 8);
  addScore(g(), 114);
  EXPECT_EQ(s().highestLevel, 1);
  EXPECT_EQ(s().topScore, 114u);
  s().lives = 1;
  dieOnce(*this);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
  EXPECT_EQ(g().backup.scoreRanking[0].score, 114u);
  press(FIRE);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
  press(FIRE);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::SELECT; }));
  EXPECT_EQ(s().highestLevel, 8);
  EXPECT_EQ(s().topScore, 114u);
  for (int32_t index = 0; index < 8; ++index) EXPECT_TRUE(characterAvailable(g(), index)) << index;
  EXPECT_FALSE(characterAvailable(g(), 8));
}

TEST_F(GameTest, EnemyStrengthOnStagesWithBothLowBitsSet) {
  struct Case {
    int32_t level;
    int32_t low, high;
  };
  // Stage 1 is the plain range of 500 to 599. Stages 3 and 7 get half of it (599 / 2 = 299),
  // stages 15 and 19 three quarters (599 * 3 / 4 = 449).
  for (Case c : {Case{1, 500, 599}, Case{3, 250, 299}, Case{7, 250, 299}, Case{15, 375, 449}, Case{19, 375, 449}}) {
    SetUp();
    startGame();
    // The strength is drawn when a pass starts, so the new level shows only after a death has
    // begun another pass.
    s().level = c.level;
    s().enemiesUntilBoss = -1;
    dieOnce(*this);
    // After a death the strength is kept above 150: here it is a new stage's.
    s().enemiesUntilBoss = -1;
    s().lives = 3;
    dieOnce(*this);
    EXPECT_GE(s().enemiesUntilBoss, c.low) << "stage " << c.level;
    EXPECT_LE(s().enemiesUntilBoss, c.high) << "stage " << c.level;
  }
}

TEST_F(GameTest, StageClearBonus) {
  struct Case {
    int32_t waves, escortsLost, multiplier;
    uint32_t bonus;
  };
  // With no escort lost the wave count sets the amount, times the multiplier: 6 waves give 60000,
  // times 3 is 180000. With losses it is (escorts left + 1) * time bonus * 2 / 60: 4 waves less 3
  // escorts leave 13, so 14 * 9000 * 2 / 60 = 4200.
  for (Case c : {Case{8, 0, 2, 200000}, Case{2, 0, 1, 10000}, Case{3, 0, 1, 20000}, Case{6, 0, 3, 180000},
                 Case{4, 3, 1, (13 + 1) * 9000u * 2 / 60 / 10 * 10}, Case{5, 20, 1, 1 * 9000u * 2 / 60}}) {
    SetUp();
    startGame();
    s().multiplier = c.multiplier;
    s().stageTimeBonus = 9002;  // 9000 at the bonus, two frames on
    // Four escorts make a wave, so full and left differ by exactly the number lost.
    g().director.escortsFull = c.waves * 4;
    g().director.escortsLeft = c.waves * 4 - c.escortsLost;
    g().director.bossPhase = 1;
    s().enemiesUntilBoss = 0;
    s().stageRunning = 0;
    g().flow.clearStarted = 0;
    // Two steps take the timer from 123 to 125, where the bonus is worked out, so the long clear
    // sequence before it is skipped.
    s().clearTimer = 123;
    s().pendingBonus = 0;
    steps(2);
    EXPECT_EQ(s().clearTimer, 125);
    EXPECT_EQ(static_cast<uint32_t>(s().bonusShown), c.bonus) << c.waves << " waves, " << c.escortsLost << " lost";
    EXPECT_GE(s().pendingBonus + 1111, c.bonus);  // the first frame of the transfer has run
    EXPECT_LT(s().pendingBonus, c.bonus);
    // The time bonus is used up once it has been paid: -1 marks it as spent.
    EXPECT_EQ(s().stageTimeBonus, -1);
  }
}

// From clearTimer 120 to 124 the clear banner shows while a bonus is pending and the layer is
// hidden while none is; from 125 on the banner shows, whatever came before.
TEST_F(GameTest, TheClearBannerShowsAt125AfterAPendingBonusRanOutBefore) {
  struct Case {
    const char* name;
    int32_t pendingUntil;  // clearTimer up to which a bonus is pending
  };
  for (Case c : {Case{"never pending", 0}, Case{"pending to 121", 121}, Case{"pending to 124", 124},
                 Case{"pending throughout", 200}}) {
    SetUp();
    startGame();
    steps(300);  // past the stage banner of the pass's start
    s().stageRunning = 0;
    g().flow.clearStarted = 0;
    s().clearTimer = 119;
    while (s().clearTimer < 125) {
      s().pendingBonus = s().clearTimer + 1 <= c.pendingUntil ? 100000 : 0;
      step();
    }
    for (int32_t k = 0; k < 8; ++k)
      EXPECT_TRUE(g().banners.glyphs[k].shown) << c.name << ", sprite " << k;
    EXPECT_EQ(g().banners.glyphs[4].glyph, 124) << c.name;
  }
}

TEST_F(GameTest, AClearedStageStartsTheNextOne) {
  startGame();
  s().stageRunning = 0;
  s().clearTimer = 0;
  g().flow.clearStarted = 0;
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::PASS_START; }, 2000));
  EXPECT_EQ(s().level, 2);
  EXPECT_EQ(g().backup.characterStats[0].cleared, 1u);
  EXPECT_EQ(g().flow.freshLife, 0);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::PLAY; }, 10));
  EXPECT_EQ(g().map.mode, 3);  // the new stage's barrier
  EXPECT_EQ(g().map.barrierCounter, -6);
}

TEST_F(GameTest, TheDemoPlaysFromItsSeedAndChangesNothing) {
  const BackupData before = g().backup;
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
  GameStep started;
  ASSERT_TRUE(stepUntil([&] {
    if (last.playback == Playback::START) started = last;
    return screen() == Screen::PLAY;
  }));
  EXPECT_EQ(started.playback, Playback::START);
  EXPECT_EQ(s().demoMode, 1);
  EXPECT_EQ(s().lives, 1);
  EXPECT_EQ(s().level, 2);
  EXPECT_EQ(s().savedLevel, 1);
  EXPECT_EQ(g().director.bonusShipAvailable, 0);
  EXPECT_EQ(s().statsRecord, STATS_SCRATCH);
  addScore(g(), 1000);
  EXPECT_EQ(s().score, 0u);
  int frames = 1;
  bool saved = false;
  while (screen() == Screen::PLAY) {
    // Keep the player out of harm's way: the demo must end by its time limit.
    s().deathTimer = 0;
    saved |= step().saveBackup;
    ++frames;
  }
  EXPECT_EQ(frames, 2501 + 1);
  EXPECT_FALSE(saved);
  EXPECT_EQ(last.playback, Playback::STOP);
  EXPECT_EQ(g().backup, before);
  EXPECT_EQ(screen(), Screen::CREDIT);
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING; }));
  EXPECT_EQ(s().demoMode, 0);
  EXPECT_EQ(s().level, 1);
}

TEST_F(GameTest, AFirePressEndsTheDemoWithoutStartingAGame) {
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE; }));
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::PLAY; }));
  steps(100);
  press(FIRE);
  step();
  EXPECT_EQ(screen(), Screen::CREDIT);
  // Waiting for either screen lets a wrongly started game stop the wait at SELECT, where the next
  // check catches it, rather than run to the frame limit.
  ASSERT_TRUE(stepUntil([&] { return screen() == Screen::TITLE_RANKING || screen() == Screen::SELECT; }));
  EXPECT_EQ(screen(), Screen::TITLE_RANKING);
}

TEST_F(GameTest, TheWallClockSeedsEveryPass) {
  startGame();
  const uint32_t afterFirst = g().random.state;
  SetUp();
  clock += 1;
  startGame();
  EXPECT_NE(g().random.state, afterFirst);
}

}  // namespace
}  // namespace zev
