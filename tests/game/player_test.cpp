// The player: movement and its clamps, the top-edge score, volleys and their cadence, the shots'
// flight and the end of a chain, being hit, and the items.
#include <algorithm>
#include <string>
#include <vector>

#include "game/play_fixture.h"
#include "support/param_names.h"

namespace zev {
namespace {

using test::PlayTest;

// A fresh press passes this in both the held and the triggered buttons, fire kept down in the held
// ones alone.
constexpr uint32_t FIRE = 1;

class PlayerTest : public PlayTest {
 public:
  // One frame of the player with these controls; the shots that became visible in it.
  std::vector<int32_t> playerFrame(uint32_t buttons, uint32_t triggered = 0, int32_t x = 0, int32_t y = 0) {
    // Visibility is noted before the update, so a shot already in flight is not reported as fired.
    // One that left and was fired again within the same frame would be missed.
    bool before[SHOT_COUNT];
    for (int32_t n = 0; n < SHOT_COUNT; ++n) before[n] = shotFigure(n).shown;
    // The counter moves before the update, so checks after the call can compare lastShotTime with
    // g().frame directly.
    ++g().frame;
    g().controls = FrameControls{};
    g().controls.heldButtons = buttons;
    g().controls.triggeredButtons = triggered;
    g().controls.stickX = x;
    g().controls.stickY = y;
    updatePlayer(g());
    std::vector<int32_t> fired;
    for (int32_t n = 0; n < SHOT_COUNT; ++n)
      if (!before[n] && (shotFigure(n).shown)) fired.push_back(n);
    return fired;
  }
};

// --- volleys ---

struct VolleyCase {
  const char* name;
  int32_t power;
  std::vector<int32_t> busy;   // shots already in flight
  std::vector<int32_t> fired;  // the shots of the volley, none when it fails
};

class VolleyTest : public PlayerTest, public ::testing::WithParamInterface<VolleyCase> {};

// Power p may use shots 0 to 3p - 1 and needs p of them free. With power 3 and 0, 2, 4, 6 and 8
// busy, the lowest three free ones fire, 1, 3 and 5; with 0 to 6 busy only 7 and 8 are left, so
// nothing does.
TEST_P(VolleyTest, AVolleyTakesFreeShotsAmongThreePerPowerOrNone) {
  const VolleyCase& c = GetParam();
  s().shotPower = c.power;
  for (int32_t n : c.busy) {
    shotFigure(n).shown = true;
    // Far enough down that this frame's flight leaves the shot on screen; one that left would
    // become free and spoil the case.
    shotFigure(n).y = 100;
  }
  // With the held-fire timer just restarted, only the press can fire. playerFrame then advances
  // the frame, so the later check on lastShotTime passes only if the attempt rewrote it.
  g().player.lastShotTime = g().frame;
  EXPECT_EQ(playerFrame(FIRE, FIRE), c.fired);
  EXPECT_EQ(g().player.lastShotTime, g().frame) << "the held-fire timer restarts either way";
  const GameState& st = s();
  for (std::size_t k = 0; k < c.fired.size(); ++k) {
    const Figure& shot = shotFigure(c.fired[k]);
    // Neighbouring shots are ten pixels apart: power 1 gives px - 5, power 3 gives px - 15, px - 5
    // and px + 5.
    EXPECT_EQ(shot.x, g().player.px - 5 * st.shotPower + 10 * static_cast<int32_t>(k));
    EXPECT_EQ(shot.y, g().player.py - 6) << "placed at the player, then its first flight";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Volleys, VolleyTest,
    ::testing::Values(VolleyCase{"power_1", 1, {}, {0}}, VolleyCase{"power_2", 2, {}, {0, 1}},
                      VolleyCase{"power_3", 3, {}, {0, 1, 2}},
                      VolleyCase{"power_3_takes_the_first_free_ones", 3, {0, 2, 4, 6, 8}, {1, 3, 5}},
                      VolleyCase{"power_3_with_two_free_fires_nothing", 3, {0, 1, 2, 3, 4, 5, 6}, {}},
                      VolleyCase{"power_2_with_one_free_fires_nothing", 2, {0, 1, 2, 3, 4}, {}},
                      VolleyCase{"power_1_uses_only_shots_0_to_2", 1, {0, 1, 2}, {}}),
    [](const auto& param) { return std::string(param.param.name); });

struct CadenceCase {
  const char* name;
  int32_t rapid;
  int32_t tapEvery;  // 0: fire held all along
  std::vector<int32_t> volleys;  // the frames with a volley in the first 100
};

class CadenceTest : public PlayerTest, public ::testing::WithParamInterface<CadenceCase> {};

// The expected frames follow from the timer and the free shots together. Taps every 8 frames use
// up the three shots at 0, 8 and 16, find none free at 24, 32 and 40, and fire again at 48. Rapid
// fire repeats every second frame, so it fires at 0, 2 and 4, then waits until 46.
TEST_P(CadenceTest, HeldFireRepeatsAfterTwentyFramesTappingOnEveryPress) {
  const CadenceCase& c = GetParam();
  s().rapidMode = c.rapid;
  g().player.lastShotTime = g().frame;
  std::vector<int32_t> volleys;
  for (int32_t f = 0; f < 100; ++f) {
    // A tap lasts one frame, down and newly pressed together. With tapEvery 0 fire is down
    // throughout but newly pressed at frame 0 alone.
    const bool down = c.tapEvery ? f % c.tapEvery == 0 : true;
    const bool pressed = c.tapEvery ? down : f == 0;
    if (!playerFrame(down ? FIRE : 0, pressed ? FIRE : 0).empty()) volleys.push_back(f);
  }
  EXPECT_EQ(volleys, c.volleys);
}

// A shot needs 45 frames to leave the screen from the bottom, so power 1 has at most three aloft.
INSTANTIATE_TEST_SUITE_P(
    Cadences, CadenceTest,
    ::testing::Values(CadenceCase{"held", 0, 0, {0, 20, 40, 60, 80}},
                      CadenceCase{"tapped", 0, 16, {0, 16, 32, 48, 64, 80, 96}},
                      CadenceCase{"tapped_faster_than_shots_come_back", 0, 8, {0, 8, 16, 48, 56, 64, 96}},
                      CadenceCase{"rapid_held", 1, 0, {0, 2, 4, 46, 48, 50, 92, 94, 96}}),
    [](const auto& param) { return std::string(param.param.name); });

// Both calls give a fresh press with no shot aloft, so neither cadence nor a lack of shots can
// explain the empty result.
TEST_F(PlayerTest, NoVolleyWhileDyingOrOnceTheBossIsDestroyed) {
  s().stageRunning = 0;
  EXPECT_TRUE(playerFrame(FIRE, FIRE).empty());
  s().stageRunning = 1;
  s().deathTimer = 50;
  EXPECT_TRUE(playerFrame(FIRE, FIRE).empty());
}

// --- flight ---

TEST_F(PlayerTest, ShotsFlyUpWithTheFieldEvenWhileThePlayerDies) {
  placePlayer(g(), 40, 200);
  ASSERT_EQ(playerFrame(FIRE, FIRE), std::vector<int32_t>{0});
  const int32_t before = parallax(g(), &player());
  // Taking the parallax off gives the shot's place in the field, which must not change while the
  // field slides.
  const int32_t fieldX = shotFigure(0).x - before;
  s().deathTimer = 60;
  placePlayer(g(), 200, 200);  // the field slides with the player
  playerFrame(0);
  // Six pixels in the frame it was fired and six in this one, though deathTimer is running.
  EXPECT_EQ(shotFigure(0).y, 200 - 12);
  // Guards the next check: with an unchanged parallax, a shot that ignored the field would pass
  // too.
  EXPECT_NE(parallax(g(), &player()), before);
  EXPECT_EQ(shotFigure(0).x, fieldX + parallax(g(), &player()));
}

struct ChainCase {
  int32_t chain;
  int32_t multiplier;
  uint32_t bonus;
};

class ChainEndTest : public PlayerTest, public ::testing::WithParamInterface<ChainCase> {};

// The bonus is chain * chain * multiplier, added to what is pending: a chain of 7 at multiplier 2
// gives 98, so 1000 becomes 1098.
TEST_P(ChainEndTest, AShotLeavingTheScreenEndsTheChainForItsBonus) {
  s().chain = GetParam().chain;
  s().multiplier = GetParam().multiplier;
  s().pendingBonus = 1000;
  // Lies between the chains tried: 0 and 7 must leave it, 12 and 255 must replace it.
  statsOf(g())->chainBest = 9;
  // Outside the three shots that power 1 can fire, yet it must fly and end the chain all the same.
  Figure& shot = shotFigure(4);
  shot.shown = true;
  shot.y = -4;  // to -10: still on screen
  playerFrame(0);
  EXPECT_TRUE(shot.shown);
  EXPECT_EQ(s().chain, GetParam().chain);
  playerFrame(0);  // to -16: gone
  EXPECT_FALSE(shot.shown);
  EXPECT_EQ(s().pendingBonus, 1000 + GetParam().bonus);
  EXPECT_EQ(s().chain, 0);
  EXPECT_EQ(statsOf(g())->chainBest, GetParam().chain > 9 ? GetParam().chain : 9);
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainEndTest,
                         ::testing::Values(ChainCase{7, 2, 98}, ChainCase{0, 1, 0}, ChainCase{12, 1, 144},
                                           ChainCase{255, 16, 255 * 255 * 16}),
                         [](const auto& p) {
                           return "chain_" + test::numberName(p.param.chain) + "_multiplier_" +
                                  test::numberName(p.param.multiplier);
                         });

// --- movement ---

struct MoveCase {
  int32_t px, py, x, y;
  int32_t endX, endY;
};

class MoveTest : public PlayerTest, public ::testing::WithParamInterface<MoveCase> {};

// The step is clamped to 8 to 216 across and 20 to 280 down: from 215 a push right would reach 217
// and ends at 216.
TEST_P(MoveTest, TwoPixelsAFramePerAxisWithinTheField) {
  const MoveCase& c = GetParam();
  placePlayer(g(), c.px, c.py);
  playerFrame(0, 0, c.x, c.y);
  EXPECT_EQ(g().player.px, c.endX);
  EXPECT_EQ(g().player.py, c.endY);
  EXPECT_EQ(player().x, c.endX - 8);
  EXPECT_EQ(player().y, c.endY - 8);
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveTest,
                         ::testing::Values(MoveCase{100, 100, -1, -1, 98, 98}, MoveCase{100, 100, 1, 1, 102, 102},
                                           MoveCase{9, 100, -1, 0, 8, 100}, MoveCase{215, 100, 1, 0, 216, 100},
                                           MoveCase{100, 279, 0, 1, 100, 280}, MoveCase{100, 21, 0, -1, 100, 20}),
                         [](const auto& p) {
                           const MoveCase& c = p.param;
                           return "from_" + test::numberName(c.px) + "_" + test::numberName(c.py) + "_by_" +
                                  test::numberName(c.x) + "_" + test::numberName(c.y);
                         });

struct EdgeCase {
  int32_t stageRunning;
  int32_t multiplier;
  int32_t startY;
  int32_t frames;
  uint32_t score;
};

class TopEdgeTest : public PlayerTest, public ::testing::WithParamInterface<EdgeCase> {};

// A frame scores 5 times the multiplier when its step would pass the top at 20. From 21 it would
// reach 19, so it scores; from 22 it lands exactly on 20 and does not. Four frames from 20 at
// multiplier 3 give 4 * 5 * 3 = 60.
TEST_P(TopEdgeTest, PushingAgainstTheTopScoresWhileTheStageRuns) {
  s().stageRunning = GetParam().stageRunning;
  s().multiplier = GetParam().multiplier;
  placePlayer(g(), 100, GetParam().startY);
  for (int32_t k = 0; k < GetParam().frames; ++k) playerFrame(0, 0, 0, -1);
  EXPECT_EQ(g().player.py, 20);
  EXPECT_EQ(s().score, GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Edges, TopEdgeTest,
                         ::testing::Values(EdgeCase{1, 1, 20, 10, 50}, EdgeCase{1, 3, 20, 4, 60},
                                           EdgeCase{1, 1, 22, 1, 0}, EdgeCase{1, 1, 21, 1, 5},
                                           EdgeCase{0, 1, 20, 10, 0}),
                         [](const auto& p) {
                           const EdgeCase& c = p.param;
                           return std::string(c.stageRunning ? "" : "stopped_") + "from_" + test::numberName(c.startY) +
                                  "_for_" + test::numberName(c.frames) + "_multiplier_" + test::numberName(c.multiplier);
                         });

TEST_F(PlayerTest, NoMovementWhileExploding) {
  placePlayer(g(), 100, 100);
  s().deathTimer = 30;
  playerFrame(0, 0, 1, 1);
  EXPECT_EQ(g().player.px, 100);
  EXPECT_EQ(g().player.py, 100);
}

TEST_F(PlayerTest, AHitShowsTheExplosionAndStartsTheDeath) {
  hitPlayer(g());
  EXPECT_EQ(player().glyph, GLYPH_EXPLOSION);
  EXPECT_EQ(s().deathTimer, 90);
}

// --- items ---

struct ItemCase {
  const char* name;
  int32_t power, multiplier;
  std::vector<int32_t> items;
  int32_t endPower, endMultiplier, rapid, calm, itemBonus;
  uint32_t score;
};

// Items 90 and 97 set rapidMode and calmMode and leave the power alone. Above power 1 they also
// pay a surplus: item 97 at power 2 and multiplier 3 scores 250 * 3 = 750.
class ItemTest : public PlayerTest, public ::testing::WithParamInterface<ItemCase> {};

// The surplus bonus starts at 200 and grows by 50 before each payment, so three items 109 at the
// cap of 8 pay (250 + 300 + 350) * 8 = 7200. After item 83 has set the multiplier to 16, a 109
// brings it down to 8 but is still paid at 16.
TEST_P(ItemTest, ItemsRaiseTheirValueOrScoreASurplus) {
  const ItemCase& c = GetParam();
  s().shotPower = c.power;
  s().multiplier = c.multiplier;
  // Only the change is checked, so the test does not depend on the value the fixture's setup left.
  const int32_t speed = g().director.bulletSpeedBonus;
  for (int32_t item : c.items) collectItem(g(), item);
  EXPECT_EQ(s().shotPower, c.endPower);
  EXPECT_EQ(s().multiplier, c.endMultiplier);
  EXPECT_EQ(s().rapidMode, c.rapid);
  EXPECT_EQ(s().calmMode, c.calm);
  EXPECT_EQ(s().itemBonus, c.itemBonus);
  EXPECT_EQ(s().score, c.score);
  // No case lists 83 twice, so found or not found settles both expectations.
  const bool special = std::find(c.items.begin(), c.items.end(), 83) != c.items.end();
  EXPECT_EQ(s().escalation, special ? 30 : 0);
  EXPECT_EQ(g().director.bulletSpeedBonus, speed + (special ? 1 : 0));
}

// Surplus bonuses are score units at the multiplier of the moment.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemTest,
    ::testing::Values(
        ItemCase{"multiplier_up_to_eight", 1, 1, {109, 109, 109, 109, 109, 109, 109, 109}, 1, 8, 0, 0, 250, 250 * 8},
        ItemCase{"multiplier_at_eight_250_300_350", 1, 8, {109, 109, 109}, 1, 8, 0, 0, 350, (250 + 300 + 350) * 8},
        ItemCase{"power_up_to_two", 1, 1, {78, 78}, 2, 1, 0, 0, 250, 250},
        ItemCase{"special", 1, 1, {83}, 3, 16, 0, 0, 200, 0},
        ItemCase{"special_then_multiplier", 2, 4, {83, 109}, 3, 8, 0, 0, 250, 250 * 16},
        ItemCase{"special_then_power", 1, 1, {83, 78}, 2, 16, 0, 0, 250, 250 * 16},
        ItemCase{"special_then_rapid", 1, 1, {83, 90}, 3, 16, 1, 0, 250, 250 * 16},
        ItemCase{"special_then_calm", 1, 1, {83, 97}, 3, 16, 0, 1, 250, 250 * 16},
        ItemCase{"rapid_keeps_power_one", 1, 1, {90}, 1, 1, 1, 0, 200, 0},
        ItemCase{"calm_at_power_two_scores_the_surplus", 2, 3, {97}, 2, 3, 0, 1, 250, 250 * 3},
        ItemCase{"plain_bullet_is_no_item", 1, 1, {77}, 1, 1, 0, 0, 200, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// The fixture starts at multiplier 1, so the first item reaches 2 and leaves the best at 3; two
// more reach 4 and replace it.
TEST_F(PlayerTest, TheBestMultiplierIsKept) {
  statsOf(g())->multiplierBest = 3;
  collectItem(g(), 109);
  EXPECT_EQ(statsOf(g())->multiplierBest, 3);
  collectItem(g(), 109);
  collectItem(g(), 109);
  EXPECT_EQ(statsOf(g())->multiplierBest, 4);
}

}  // namespace
}  // namespace zev
