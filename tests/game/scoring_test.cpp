// Scores, extra lives, the score field, the bonus transfer, the HUD's record, the banners, the
// ranking columns' score groups and the starfield's parallax.
#include <string>

#include "game/game_fixture.h"

namespace zev {
namespace {

using test::GameTest;

class Scoring : public GameTest {
 public:
  void SetUp() override {
    GameTest::SetUp();
    s() = GameState{};
    s().statsRecord = 0;
  }
};

TEST_F(Scoring, ExtraLivesComeAtEachThresholdEvenWhenOneAdditionPassesSeveral) {
  struct Case {
    uint32_t from;
    uint32_t add;
    int32_t multiplier;
    int32_t livesAdded;
    int32_t digits;
  } cases[] = {
      {0, 4999, 1, 0, 4},            // just short of 5 thousand units
      {4999, 1, 1, 1, 4},            // 50,000 points on the display
      {0, 60000000, 1, 5, 8},        // 5, 50, 500, 5000 and 50000 thousand at once
      {0, 7000000, 8, 5, 8},         // the multiplier counts toward the thresholds
      {0, 100000000, 1, 5, 9},       // a hundred thousand thousands: the widest field
      {9000, 2000, 1, 0, 5},         // 9 to 11 thousands: the score field widens
      {99000, 1000, 1, 0, 6},
      {999999000, 5000, 1, 0, 9},    // the cap
  };
  for (const Case& c : cases) {
    SetUp();
    s().score = c.from;
    s().thousandsReached = static_cast<int32_t>(c.from / 1000);
    addScore(g(), 0);
    const int32_t lives = s().lives;
    s().multiplier = c.multiplier;
    addScore(g(), c.add);
    EXPECT_EQ(s().lives - lives, c.livesAdded) << c.from << " + " << c.add;
    EXPECT_EQ(s().scoreDigits, c.digits) << c.from << " + " << c.add;
    EXPECT_LE(s().score, 999999999u);
    EXPECT_EQ(g().backup.characterStats[0].hiScore, s().score);
  }
}

TEST_F(Scoring, ThePendingBonusIsTransferredInDiminishingStepsAtMultiplierOne) {
  s().pendingBonus = 12345;
  s().multiplier = 8;
  std::vector<uint32_t> steps;
  uint32_t before = s().score;
  while (s().pendingBonus > 0) {
    transferBonus(g());
    steps.push_back(s().score - before);
    before = s().score;
  }
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(steps[0], 1111u);
  EXPECT_EQ(steps[1], 1111u);
  EXPECT_EQ(steps[2], 1111u);  // 10123 left: still at least 10000
  EXPECT_EQ(steps[3], 111u);
  EXPECT_EQ(s().score, 12345u);
  EXPECT_EQ(s().multiplier, 8);
}

TEST_F(Scoring, TheRecordFollowsTheLevelWhenItPassesTheBestLevelFirst) {
  s().highestLevel = 3;
  s().topScore = 5000;
  s().level = 4;
  s().score = 100;
  addScore(g(), 1);
  EXPECT_EQ(s().highestLevel, 4);
  EXPECT_EQ(s().topScore, 101u);
}

TEST_F(Scoring, TheDemoScoresNothing) {
  s().demoMode = 1;
  addScore(g(), 5000);
  EXPECT_EQ(s().score, 0u);
  EXPECT_EQ(s().lives, 3);
}

std::string bannerGlyphs(const Game& g, int first) {
  std::string out;
  for (int k = first; k < first + 4; ++k) out += std::to_string(g.banners.glyphs[k].glyph) + " ";
  return out;
}

TEST_F(Scoring, BannerGlyphs) {
  struct Case {
    int32_t stage, mode, lives;
    const char* first;
    const char* second;
  } cases[] = {
      {12, 1, 3, "110 49 50 108 ", "99 100 103 104 "},
      {123, 1, 3, "110 49 50 51 ", "99 100 103 104 "},   // the last glyph is cut off
      {5, 0, 3, "110 53 108 0 ", "124 125 126 127 "},
      {1, 2, 1, "202 32 131 91 ", "84 105 93 0 "},      // the last life
      {1, 2, 4, "202 32 131 91 ", "92 93 32 51 "},      // three lives after this one
  };
  for (const Case& c : cases) {
    SetUp();
    s().character = 202;
    s().lives = c.lives;
    showStageBanner(g(), c.stage, c.mode);
    EXPECT_EQ(bannerGlyphs(g(), 0), c.first) << c.stage << " " << c.mode;
    EXPECT_EQ(bannerGlyphs(g(), 4), c.second) << c.stage << " " << c.mode;
  }
  // The same banner again changes nothing; the side banner overwrites the first column.
  g().banners.glyphs[0].glyph = 7;
  showStageBanner(g(), 1, 2);
  EXPECT_EQ(g().banners.glyphs[0].glyph, 7);
  showSideBanner(g(), 140);
  EXPECT_EQ(bannerGlyphs(g(), 0), "140 0 119 41 ");
  showSideBanner(g(), 0);
  EXPECT_EQ(bannerGlyphs(g(), 0), "190 0 189 0 ");
}

TEST(RankingScore, GroupsOfFourDigits) {
  struct Case {
    uint32_t score;
    const char* high;
    const char* middle;
    const char* low;
  } cases[] = {
      {999, "", "", "9990\x57"},
      {5, "", "", "  50\x57"},
      {5000, "", "   5", "0000\x57"},
      {12345678, " 1", "2345", "6780\x57"},
      {999999999, "99", "9999", "9990\x57"},
  };
  for (const Case& c : cases) {
    const RankingScore r = rankingScore(c.score);
    EXPECT_STREQ(r.high, c.high) << c.score;
    EXPECT_STREQ(r.middle, c.middle) << c.score;
    EXPECT_STREQ(r.low, c.low) << c.score;
  }
}

TEST_F(Scoring, StarsDriftAgainstThePlayerByTheirSpeed) {
  Starfield& f = g().stars;
  updateStarfield(g(), nullptr, true);
  for (Star& star : f.stars) star = {0, 0, 0, 1, 60};  // hidden: colour 0 on row 0
  f.stars[0] = {100, 800, 255, 4, 60};
  f.stars[1] = {100, 1600, 254, 1, 60};
  f.drawPx = 160;
  f.drawFrame = 30;  // 30 mod 60 > 19: the stars shine
  f.cometDrawn = false;
  clearBitmap(g().res.bitmap, 0);
  drawStars(g());
  const Bitmap& b = *g().res.bitmap;
  EXPECT_EQ(b.pixels[100 * b.pitch + 100 - 160 / 16], 255);   // the fastest by px / 16
  EXPECT_EQ(b.pixels[200 * b.pitch + 100 - 160 / 128], 254);  // the slowest by px / 128
  f.drawFrame = 10;  // dark for 20 frames of each period
  clearBitmap(g().res.bitmap, 0);
  drawStars(g());
  EXPECT_EQ(b.pixels[100 * b.pitch + 90], 0);
}

}  // namespace
}  // namespace zev
