/*
 * Tests presentFrame and presentFrames on the headless platform: what reaches the screen, how long
 * the pacing methods wait, the frame rate text, and how a quit or a lost surface is reported. Each
 * test calls open first, then sets the picture origin where it matters, presents frames and reads
 * back the screen, the frame counter or the simulated time. The board, its display and its game
 * bitmap are shared by the fixture, so a test that opens several times closes the display in
 * between.
 */
#include "core/frame.h"

#include <gtest/gtest.h>

#include "common/status.h"
#include "core/board.h"
#include "graphics/font.h"
#include "graphics/sprite_layer.h"
#include "platform/headless/headless.h"
#include "platform/input_devices.h"

namespace zev {
namespace {

// A display and game bitmap set up the way start-up leaves them.
class FrameTest : public ::testing::Test {
 protected:
  Board board;
  // Frees the bitmap of an earlier call before making a new one, so it can be called repeatedly.
  // The screen is left filled with colour 1, which lets a test tell untouched border from cleared
  // picture. A failed ASSERT in here returns only from open, not from the test.
  void open(int32_t width, int32_t height, bool rotate, bool doubling, bool scan, int32_t sync) {
    headless::reset();
    freeBitmap(board.gameBitmap);
    resetBoardState(board);
    board.rotated = rotate;
    board.doubled = doubling;
    board.scanLines = scan;
    board.stretch = 0;
    board.showFps = 0;
    board.syncMethod = sync;
    ASSERT_EQ(createBitmap(&board.gameBitmap, GAME_WIDTH, GAME_HEIGHT), 0);
    clearBitmap(board.gameBitmap, 0);
    ASSERT_EQ(board.display.open("zev", width, height, 8, true), 0);
    board.display.fillDrawing(1);
    board.display.copyToScreen(nullptr, false);
  }
  void TearDown() override {
    board.display.close();
    freeBitmap(board.gameBitmap);
    // Cleared so that no later free can meet the old pointer.
    board.gameBitmap = nullptr;
    headless::reset();
  }
  static headless::Screen screen() {
    headless::Screen s;
    headless::captureScreen(s);
    return s;
  }
  static uint8_t at(const headless::Screen& s, int x, int y) { return s.pixels[static_cast<std::size_t>(y) * s.width + x]; }
};

// The doubled picture covers x 176 to 623 and y 12 to 587. Its corners must be 0, and the pixels
// just outside on each side must still hold the 1 from open.
TEST_F(FrameTest, TheFirstFrameClearsThePictureAndKeepsTheBorder) {
  open(800, 600, false, true, false, 3);
  board.originX = 176;
  board.originY = 12;
  ASSERT_EQ(presentFrame(board), STATUS_OK);
  headless::Screen s = screen();
  EXPECT_EQ(at(s, 176, 12), 0);
  EXPECT_EQ(at(s, 176 + 447, 12 + 575), 0);
  EXPECT_EQ(at(s, 175, 12), 1);
  EXPECT_EQ(at(s, 176, 11), 1);
  EXPECT_EQ(at(s, 176 + 448, 300), 1);
  EXPECT_EQ(at(s, 300, 12 + 576), 1);
  EXPECT_EQ(board.frameCounter, 1u);
}

TEST_F(FrameTest, WithScanLinesTheOddRowsStayBlackOnEveryFrame) {
  open(800, 600, false, true, true, 3);
  board.originX = 176;
  board.originY = 12;
  for (int frame = 0; frame < 3; ++frame) {
    clearBitmap(board.gameBitmap, static_cast<uint8_t>(200 + frame));
    ASSERT_EQ(presentFrame(board), STATUS_OK);
    headless::Screen s = screen();
    // Rows count from the picture's origin. Even rows carry the bitmap's colour; odd ones are 0
    // and not the 1 from open, so they were cleared once and the copy then leaves them out.
    for (int y = 0; y < 576; ++y) EXPECT_EQ(at(s, 176 + 100, 12 + y), (y & 1) ? 0 : 200 + frame) << y;
  }
}

TEST_F(FrameTest, PresentFramesShowsAtLeastOneFrame) {
  open(640, 480, false, false, false, 3);
  board.originX = 208;
  board.originY = 96;
  struct Case {
    // A count of 0 still shows one frame.
    int32_t n;
    uint32_t shown;
  } cases[] = {{0, 1}, {1, 1}, {30, 30}};
  for (const auto& c : cases) {
    uint32_t before = board.frameCounter;
    EXPECT_EQ(presentFrames(board, c.n), STATUS_OK);
    EXPECT_EQ(board.frameCounter - before, c.shown) << c.n;
  }
}

TEST_F(FrameTest, PacingMethodsWaitForTheNextFrame) {
  struct Case {
    int32_t sync;
    bool exact;  // the vertical blank lands on the frame boundary itself
  } cases[] = {{3, true}, {-3, true}, {2, true}, {1, false}, {-1, false}, {7, false}, {-9, false}};
  for (const auto& c : cases) {
    open(640, 480, false, false, false, c.sync);
    // Two frames go by first, so that the measured span begins on a paced frame.
    presentFrames(board, 2);
    int64_t start = headless::now();
    presentFrames(board, 60);
    double frames = static_cast<double>(headless::now() - start) / headless::COUNTS_PER_FRAME;
    // Methods 2, 3 and -3 must take 60 frame times almost exactly. The others, including unknown
    // numbers such as 7 and -9, wait on the clock and may be off by up to one frame.
    if (c.exact)
      EXPECT_NEAR(frames, 60.0, 0.05) << c.sync;
    else
      EXPECT_NEAR(frames, 60.0, 1.0) << c.sync;
    board.display.close();
  }
}

TEST_F(FrameTest, WithoutACounterTheClockWaitStillEnds) {
  open(640, 480, false, false, false, 1);
  // This has to follow open, whose reset makes the counter available again. PQClock then gives
  // frame 0 forever, so a wait for its number to change would never finish; the time limit shows
  // that the frames are still paced.
  headless::setPerformanceCounterAvailable(false);
  int64_t start = headless::now();
  EXPECT_EQ(presentFrames(board, 10), STATUS_OK);
  EXPECT_GT(headless::now() - start, 9 * headless::COUNTS_PER_FRAME);
}

// At 5 frames a second each round spends 60 / 5 - 1 = 11 frame times on other work and one waiting
// for the blank, 12 in all. Six seconds of frames are enough to fill a reading of four. The text
// is padded to five characters, as in " 5.00", and is empty after the first frame.
TEST_F(FrameTest, TheFpsReadingCoversFourSeconds) {
  struct Case {
    int32_t framesPerSecond;
    const char* text;
  } cases[] = {{60, "60.00"}, {5, " 5.00"}};
  for (const auto& c : cases) {
    open(640, 480, false, false, false, 3);
    board.showFps = 1;
    presentFrame(board);
    EXPECT_STREQ(board.frame.fpsText, "");
    // Each frame waits for the vertical blank after (60 / rate - 1) frames of other work.
    for (int i = 0; i < c.framesPerSecond * 6; ++i) {
      headless::advanceTime(headless::COUNTS_PER_FRAME * (60 / c.framesPerSecond - 1));
      presentFrame(board);
    }
    EXPECT_STREQ(board.frame.fpsText, c.text);
    board.display.close();
  }
}

TEST_F(FrameTest, EscapeEndsTheRunWithTheQuitStatus) {
  open(640, 480, false, false, false, 3);
  presentFrame(board);
  headless::setKey(platform::KEY_ESCAPE, true);
  int32_t status = STATUS_OK;
  int frames = 0;
  // The limit of 10 keeps the test from hanging if the key is never noticed.
  while (status != QUIT_STATUS && frames < 10) {
    status = presentFrame(board);
    ++frames;
  }
  EXPECT_EQ(status, QUIT_STATUS);
  EXPECT_EQ(board.running, 0);
  EXPECT_EQ(board.exitCode, 0);
  EXPECT_EQ(presentFrame(board), QUIT_STATUS);  // and stays so
}

// A one-glyph font whose glyph 1 is a solid 8 x 8 block, enough to see a sprite land.
void buildBlockFont(Font& font) {
  Bitmap* image = nullptr;
  ASSERT_EQ(createBitmap(&image, 16, 8), 0);
  clearBitmap(image, 0);
  // Glyph 1 is the right half of the 16 x 8 image, columns 8 to 15. The image is freed below, so
  // the font must not need it once built.
  fillRect(image, 8, 0, 16, 8, 255);
  ASSERT_EQ(buildFont(font, image, 2, 8, 8, FONT_GRID), 0);
  freeBitmap(image);
}

TEST_F(FrameTest, SpriteLayersAreTakenOffTheBitmapAfterTheFrameUnlessRestoreIsOff) {
  for (int32_t restore : {1, 0}) {
    open(640, 480, false, false, false, 3);
    board.originX = 208;
    board.originY = 96;
    buildBlockFont(baseFont(board));
    ASSERT_EQ(createSpriteLayer(board.spriteLayers[0], board.gameBitmap, &baseFont(board), 4), 0);
    Sprite& sprite = board.spriteLayers[0].sprites[0];
    // Glyph 1 in colour 200 at x 10, y 20. The save buffer the layer already gave this sprite is
    // passed back in, because the assignment replaces every field.
    sprite = {1, 200, 10, 20, sprite.saveBuffer, 0, 0, SPRITE_VISIBLE | SPRITE_NO_SHADOW, nullptr};
    board.overlayRestore = restore;
    ASSERT_EQ(presentFrame(board), STATUS_OK);
    headless::Screen s = screen();
    EXPECT_EQ(at(s, 208 + 12, 96 + 22), 200) << "the sprite is on screen";
    // Pixel (12, 22) lies inside the sprite. With restore on, the bitmap has its background 0 back
    // although the screen shows 200; with it off, the sprite stays in the bitmap.
    EXPECT_EQ(board.gameBitmap->pixels[22 * board.gameBitmap->pitch + 12], restore ? 0 : 200) << restore;
    // The layer goes first, as it was made with the font and with the bitmap that the next open
    // frees.
    destroySpriteLayer(board.spriteLayers[0]);
    destroyFont(baseFont(board));
    board.display.close();
  }
}

// A frame that could not be shown is not counted, so frameCounter stays in step with the frames on
// screen.
TEST_F(FrameTest, ALostSurfaceSkipsTheFrame) {
  open(640, 480, false, false, false, 3);
  presentFrame(board);
  headless::loseSurfaces();
  uint32_t before = board.frameCounter;
  EXPECT_EQ(presentFrame(board), STATUS_FAILED);
  EXPECT_EQ(board.frameCounter, before);
}

}  // namespace
}  // namespace zev
