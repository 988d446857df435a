/*
 * Checks palette building and DisplayWindow against a headless platform, so results are read back
 * from a simulated screen and message queue. The display tests open a window, act on it, then
 * compare returned statuses, the display's own state and, where pixels or colours matter, a
 * captured screen. ASSERT guards the steps that later lines depend on, while EXPECT lets a test go
 * on and report further mismatches.
 */
#include "video/display_window.h"

#include <gtest/gtest.h>

#include "common/status.h"
#include "platform/headless/headless.h"
#include "platform/input_devices.h"

namespace zev {
namespace {

// The headless state is shared by free functions, so modes or keys set in one test would leak into
// the next without a reset on both sides. A display local to a test body is destroyed before
// TearDown runs.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::reset(); }
  void TearDown() override { headless::reset(); }
};

TEST(Palette, TheInitialPaletteFollowsItsRule) {
  platform::PaletteEntry p[256];
  buildInitialPalette(p);
  // The samples sit at the edges of each block. Entries 1 to 10 are a grey ramp in multiples of 17
  // that skips multiples of 51, so entry 3 is 4 * 17 = 68. Blue, green and red ramps follow, ten
  // entries each. From 41 on, the index is 40 + 36r + 6g + b with levels 0 to 5 times 51: 126 = 40
  // + 72 + 12 + 2 gives 102 in each channel.
  struct Case {
    int index;
    uint8_t r, g, b;
  } cases[] = {
      {0, 0, 0, 0},      {1, 17, 17, 17},   {3, 68, 68, 68},  {10, 238, 238, 238}, {11, 0, 0, 17},
      {20, 0, 0, 238},   {21, 0, 17, 0},    {31, 17, 0, 0},   {40, 238, 0, 0},     {41, 0, 0, 51},
      {70, 0, 255, 0},   {220, 255, 0, 0},  {250, 255, 255, 0}, {255, 255, 255, 255}, {126, 102, 102, 102},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p[c.index].red, c.r) << c.index;
    EXPECT_EQ(p[c.index].green, c.g) << c.index;
    EXPECT_EQ(p[c.index].blue, c.b) << c.index;
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(p[i].flags, 6) << i;
}

TEST_F(DisplayTest, GammaCorrectsEveryChannelOnce) {
  DisplayWindow display;
  ASSERT_EQ(display.open("zev", 640, 480, 8, true), STATUS_OK);
  ASSERT_EQ(display.applyGamma(1.4), STATUS_OK);
  const platform::PaletteEntry* p = display.paletteEntries();
  EXPECT_EQ(p[255].red, 255);
  EXPECT_EQ(p[0].green, 0);
  EXPECT_EQ(p[1].blue, 36);  // 255 * (17/255)^(1/1.4) = 36.85
  // The result is truncated, not rounded: 238 becomes about 242.7 and is stored as 242.
  EXPECT_EQ(p[40].red, 242);
  headless::Screen s;
  ASSERT_TRUE(headless::captureScreen(s));
  EXPECT_EQ(s.palette[1].red, 36);  // loaded into the palette the screen shows
}

TEST_F(DisplayTest, GammaOutOfRangeIsRefusedAndChangesNothing) {
  DisplayWindow display;
  ASSERT_EQ(display.open("zev", 640, 480, 8, true), STATUS_OK);
  for (double g : {0.0, -1.0, 256.0, 1000.0}) EXPECT_EQ(display.applyGamma(g), STATUS_BAD_PARAMETER) << g;
  EXPECT_EQ(display.paletteEntries()[1].red, 17);
}

TEST_F(DisplayTest, OpeningTwiceChangesNothingAndBadSizesAreRefused) {
  DisplayWindow display;
  EXPECT_EQ(display.open("zev", 0, 480, 8, true), STATUS_BAD_PARAMETER);
  ASSERT_EQ(display.open("zev", 640, 480, 8, true), STATUS_OK);
  // A second open reports success but ignores the new size, so callers must read width() rather
  // than assume their request took effect.
  EXPECT_EQ(display.open("zev", 800, 600, 8, true), STATUS_OK);
  EXPECT_EQ(display.width(), 640);
  EXPECT_EQ(display.state(), DISPLAY_OPEN | DISPLAY_READY | DISPLAY_REGISTERED);
}

TEST_F(DisplayTest, AModeTheDisplayDoesNotOfferFailsAndTheWindowIsKept) {
  headless::setDisplayModes({{800, 600, 8}, {640, 480, 32}});
  DisplayWindow display;
  // A size missing from the mode list gives a different status from a size listed only at another
  // depth, which is tried below.
  EXPECT_EQ(display.open("zev", 400, 300, 8, true), STATUS_UNSUPPORTED);
  EXPECT_EQ(display.state(), 0u);
  EXPECT_EQ(display.fillDrawing(0), STATUS_DISPLAY_NOT_READY);
  platform::Window* window = display.window();
  EXPECT_TRUE(platform::windowExists(window));
  EXPECT_EQ(display.open("zev", 640, 480, 8, true), STATUS_FAILED);  // offered only at 32 bits
  EXPECT_EQ(display.open("zev", 800, 600, 8, true), STATUS_OK);
  // The retry reuses the window left by the failed opens, so a pointer taken earlier stays valid.
  EXPECT_EQ(display.window(), window);
}

TEST_F(DisplayTest, EscapeClosesTheWindowAndPostsTheQuitMessage) {
  DisplayWindow display;
  ASSERT_EQ(display.open("zev", 640, 480, 8, true), STATUS_OK);
  headless::setKey(0x2C, true);  // other keys are ignored by the window
  headless::setKey(platform::KEY_ESCAPE, true);
  std::vector<platform::MessageType> seen;
  platform::Message m;
  // The bound keeps a missing Quit from hanging the test. Dispatching drives the chain: Escape's
  // KeyDown leads to Close, and Close leads to Quit.
  for (int i = 0; i < 10 && platform::peekMessage(m, true); ++i) {
    seen.push_back(m.type);
    if (m.type == platform::MessageType::Quit) {
      EXPECT_EQ(m.value, 0);
      break;
    }
    platform::dispatchMessage(m);
  }
  std::vector<platform::MessageType> expected = {platform::MessageType::KeyDown, platform::MessageType::KeyDown,
                                                 platform::MessageType::Close, platform::MessageType::Quit};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(platform::windowExists(display.window()));
}

TEST_F(DisplayTest, WindowedTheDrawingSurfaceIsSeparateFromTheScreen) {
  DisplayWindow display;
  ASSERT_EQ(display.open("zev", 640, 480, 8, false), STATUS_OK);
  ASSERT_NE(display.drawingSurface(), nullptr);
  EXPECT_EQ(display.fillDrawing(9), STATUS_OK);
  headless::Screen s;
  ASSERT_TRUE(headless::captureScreen(s));
  EXPECT_EQ(s.pixels[0], 0);
  platform::Rect r{10, 10, 20, 20};
  EXPECT_EQ(display.copyToScreen(&r, false), STATUS_OK);
  ASSERT_TRUE(headless::captureScreen(s));
  EXPECT_EQ(s.pixels[10 * 640 + 10], 9);
  // Row 9 is just above the copied rectangle, so it must stay untouched.
  EXPECT_EQ(s.pixels[9 * 640 + 10], 0);
}

TEST_F(DisplayTest, StretchCoversTheWholeScreen) {
  DisplayWindow display;
  ASSERT_EQ(display.open("zev", 640, 480, 8, true), STATUS_OK);
  display.fillDrawing(0);
  platform::Rect picture{208, 96, 432, 384};
  display.fillBoth(5, &picture);
  EXPECT_EQ(display.stretchToScreen(&picture), STATUS_OK);
  headless::Screen s;
  ASSERT_TRUE(headless::captureScreen(s));
  // The picture starts at 208, 96, so colour 5 reaches pixel 0 only by being stretched.
  EXPECT_EQ(s.pixels[0], 5);
  EXPECT_EQ(s.pixels[479 * 640 + 639], 5);
}

}  // namespace
}  // namespace zev
