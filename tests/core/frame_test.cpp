#include "core/frame.h"

#include <gtest/gtest.h>

#include "common/status.h"
#include "core/globals.h"
#include "graphics/font.h"
#include "graphics/sprite_layer.h"
#include "platform/headless/headless.h"
#include "platform/input.h"

namespace zev {
namespace {

// A display and game bitmap set up the way start-up leaves them.
class FrameTest : public ::testing::Test {
 protected:
  void open(int32_t width, int32_t height, bool rotate, bool doubling, bool scan, int32_t sync) {
    headless::reset();
    freeBitmap(gameBitmap);
    resetGlobals();
    resetFrameState();
    rotated = rotate;
    doubled = doubling;
    scanLines = scan;
    stretch = 0;
    showFps = 0;
    syncMethod = sync;
    ASSERT_EQ(createBitmap(&gameBitmap, GAME_WIDTH, GAME_HEIGHT), 0);
    clearBitmap(gameBitmap, 0);
    ASSERT_EQ(gameDisplay.open("zev", width, height, 8, true), 0);
    gameDisplay.fillDrawing(1);
    gameDisplay.copyToScreen(nullptr, false);
  }
  void TearDown() override {
    gameDisplay.close();
    freeBitmap(gameBitmap);
    gameBitmap = nullptr;
    headless::reset();
  }
  static headless::Screen screen() {
    headless::Screen s;
    headless::captureScreen(s);
    return s;
  }
  static uint8_t at(const headless::Screen& s, int x, int y) { return s.pixels[static_cast<std::size_t>(y) * s.width + x]; }
};

TEST_F(FrameTest, TheFirstFrameClearsThePictureAndKeepsTheBorder) {
  open(800, 600, false, true, false, 3);
  originX = 176;
  originY = 12;
  ASSERT_EQ(presentFrame(), STATUS_OK);
  headless::Screen s = screen();
  EXPECT_EQ(at(s, 176, 12), 0);
  EXPECT_EQ(at(s, 176 + 447, 12 + 575), 0);
  EXPECT_EQ(at(s, 175, 12), 1);
  EXPECT_EQ(at(s, 176, 11), 1);
  EXPECT_EQ(at(s, 176 + 448, 300), 1);
  EXPECT_EQ(at(s, 300, 12 + 576), 1);
  EXPECT_EQ(frameCounter, 1u);
}

TEST_F(FrameTest, WithScanLinesTheOddRowsStayBlackOnEveryFrame) {
  open(800, 600, false, true, true, 3);
  originX = 176;
  originY = 12;
  for (int frame = 0; frame < 3; ++frame) {
    clearBitmap(gameBitmap, static_cast<uint8_t>(200 + frame));
    ASSERT_EQ(presentFrame(), STATUS_OK);
    headless::Screen s = screen();
    for (int y = 0; y < 576; ++y) EXPECT_EQ(at(s, 176 + 100, 12 + y), (y & 1) ? 0 : 200 + frame) << y;
  }
}

TEST_F(FrameTest, PresentFramesShowsAtLeastOneFrame) {
  open(640, 480, false, false, false, 3);
  originX = 208;
  originY = 96;
  struct Case {
    int32_t n;
    uint32_t shown;
  } cases[] = {{0, 1}, {1, 1}, {30, 30}};
  for (const auto& c : cases) {
    uint32_t before = frameCounter;
    EXPECT_EQ(presentFrames(c.n), STATUS_OK);
    EXPECT_EQ(frameCounter - before, c.shown) << c.n;
  }
}

TEST_F(FrameTest, PacingMethodsWaitForTheNextFrame) {
  struct Case {
    int32_t sync;
    bool exact;  // the vertical blank lands on the frame boundary itself
  } cases[] = {{3, true}, {-3, true}, {2, true}, {1, false}, {-1, false}, {7, false}, {-9, false}};
  for (const auto& c : cases) {
    open(640, 480, false, false, false, c.sync);
    presentFrames(2);
    int64_t start = headless::now();
    presentFrames(60);
    double frames = static_cast<double>(headless::now() - start) / headless::COUNTS_PER_FRAME;
    if (c.exact)
      EXPECT_NEAR(frames, 60.0, 0.05) << c.sync;
    else
      EXPECT_NEAR(frames, 60.0, 1.0) << c.sync;
    gameDisplay.close();
  }
}

TEST_F(FrameTest, WithoutACounterTheClockWaitStillEnds) {
  open(640, 480, false, false, false, 1);
  headless::setPerformanceCounterAvailable(false);
  int64_t start = headless::now();
  EXPECT_EQ(presentFrames(10), STATUS_OK);
  EXPECT_GT(headless::now() - start, 9 * headless::COUNTS_PER_FRAME);
}

TEST_F(FrameTest, TheFpsReadingCoversFourSeconds) {
  struct Case {
    int32_t framesPerSecond;
    const char* text;
  } cases[] = {{60, "60.00"}, {5, " 5.00"}};
  for (const auto& c : cases) {
    open(640, 480, false, false, false, 3);
    showFps = 1;
    presentFrame();
    EXPECT_STREQ(frameState.fpsText, "");
    // Each frame waits for the vertical blank after (60 / rate - 1) frames of other work.
    for (int i = 0; i < c.framesPerSecond * 6; ++i) {
      headless::advanceTime(headless::COUNTS_PER_FRAME * (60 / c.framesPerSecond - 1));
      presentFrame();
    }
    EXPECT_STREQ(frameState.fpsText, c.text);
    gameDisplay.close();
  }
}

TEST_F(FrameTest, EscapeEndsTheRunWithTheQuitStatus) {
  open(640, 480, false, false, false, 3);
  presentFrame();
  headless::setKey(platform::KEY_ESCAPE, true);
  int32_t status = STATUS_OK;
  int frames = 0;
  while (status != QUIT_STATUS && frames < 10) {
    status = presentFrame();
    ++frames;
  }
  EXPECT_EQ(status, QUIT_STATUS);
  EXPECT_EQ(running, 0);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(presentFrame(), QUIT_STATUS);  // and stays so
}

// A one-glyph font whose glyph 1 is a solid 8 x 8 block, enough to see a sprite land.
void buildBlockFont(Font& font) {
  Bitmap* image = nullptr;
  ASSERT_EQ(createBitmap(&image, 16, 8), 0);
  clearBitmap(image, 0);
  fillRect(image, 8, 0, 16, 8, 255);
  ASSERT_EQ(buildFont(font, image, 2, 8, 8, FONT_GRID), 0);
  freeBitmap(image);
}

TEST_F(FrameTest, SpriteLayersAreTakenOffTheBitmapAfterTheFrameUnlessRestoreIsOff) {
  for (int32_t restore : {1, 0}) {
    open(640, 480, false, false, false, 3);
    originX = 208;
    originY = 96;
    buildBlockFont(baseFont());
    ASSERT_EQ(createSpriteLayer(spriteLayers[0], gameBitmap, &baseFont(), 4), 0);
    Sprite& sprite = spriteLayers[0].sprites[0];
    sprite = {1, 200, 10, 20, sprite.saveBuffer, 0, 0, SPRITE_VISIBLE | SPRITE_NO_SHADOW, nullptr};
    overlayRestore = restore;
    ASSERT_EQ(presentFrame(), STATUS_OK);
    headless::Screen s = screen();
    EXPECT_EQ(at(s, 208 + 12, 96 + 22), 200) << "the sprite is on screen";
    EXPECT_EQ(gameBitmap->pixels[22 * gameBitmap->pitch + 12], restore ? 0 : 200) << restore;
    destroySpriteLayer(spriteLayers[0]);
    destroyFont(baseFont());
    gameDisplay.close();
  }
}

TEST_F(FrameTest, ALostSurfaceSkipsTheFrame) {
  open(640, 480, false, false, false, 3);
  presentFrame();
  headless::loseSurfaces();
  uint32_t before = frameCounter;
  EXPECT_EQ(presentFrame(), STATUS_FAILED);
  EXPECT_EQ(frameCounter, before);
}

}  // namespace
}  // namespace zev
