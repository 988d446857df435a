// The notice screen before every game: the card, how button 0 holds and ends it, the test
// pattern and the wipe.
#include "app/notice_screen.h"

#include <gtest/gtest.h>

#include "build_info.h"
#include "support/board_fixture.h"
#include "video/display_window.h"

namespace zev {
namespace {

using test::BoardTest;

// Levels run from 0 to 15 and 17 is 255 / 15, so level 0 is black and level 15 gives the full 255
// in the channels its ramp uses. The other channels must stay 0.
TEST(NoticeCard, EachRampShowsTheIntensities17TimesItsLevel) {
  platform::PaletteEntry palette[256];
  buildInitialPalette(palette);
  struct Case {
    Ramp ramp;
    bool red, green, blue;
  } cases[] = {{Ramp::RED, true, false, false},
               {Ramp::GREEN, false, true, false},
               {Ramp::BLUE, false, false, true},
               {Ramp::GREY, true, true, true}};
  for (const auto& c : cases)
    for (int level = 0; level < 16; ++level) {
      const platform::PaletteEntry& e = palette[rampColour(c.ramp, level)];
      const int v = 17 * level;
      EXPECT_EQ(e.red, c.red ? v : 0) << static_cast<int>(c.ramp) << " " << level;
      EXPECT_EQ(e.green, c.green ? v : 0) << static_cast<int>(c.ramp) << " " << level;
      EXPECT_EQ(e.blue, c.blue ? v : 0) << static_cast<int>(c.ramp) << " " << level;
    }
}

// The sign of a method is dropped, so -3 reads as 3, and a number outside 0 to 3, such as 7 or
// 127, falls back to method 1.
TEST(NoticeCard, ThePacingNameOfEachMethod) {
  struct Case {
    int32_t method;
    const char* name;
    int32_t index;
  } cases[] = {{0, "NO SYNC", 0},        {1, "SYSTEM CLOCK SYNC", 1}, {-1, "SYSTEM CLOCK SYNC", 1},
               {2, "VBL START SYNC", 2}, {-3, "VBL END SYNC", 3},      {7, "SYSTEM CLOCK SYNC", 1},
               {127, "SYSTEM CLOCK SYNC", 1}};
  for (const auto& c : cases) {
    // No method has index -9, so a call that leaves the index unwritten fails the check below.
    int32_t index = -9;
    EXPECT_STREQ(pacingName(c.method, &index), c.name) << c.method;
    EXPECT_EQ(index, c.index) << c.method;
  }
}

enum class Phase { OTHER, CARD, PATTERN, BLACK };

class NoticeTest : public BoardTest {
 public:
  void SetUp() override {
    BoardTest::SetUp();
    writeClearedBackupFile();
    startUp();
    bootSequence(board, gameData);
    ASSERT_EQ(board.running, 1);
    // The card test relies on this value when it expects "VBL END SYNC (3)".
    board.syncMethod = 3;
  }
  // Samples rows 0, 7 to 35 and columns 0, 5 to 25 rather than the whole screen. Both steps are
  // odd, so the samples meet both parities and with them the four codes 16 to 19. Row 0 is among
  // them, and the wipe test needs that: the answer has to turn false on the first frame of the
  // wipe.
  bool isPattern() const {
    for (int r = 0; r < 36; r += 7)
      for (int c = 0; c < 28; c += 5)
        if (cell(c, r).code != 16 + (c % 2) + 2 * (r % 2)) return false;
    return true;
  }
  bool isBlack() const {
    for (int y = 0; y < GAME_HEIGHT; ++y)
      for (int x = 0; x < GAME_WIDTH; ++x)
        if (board.gameBitmap->pixels[y * board.gameBitmap->pitch + x] != 0) return false;
    return true;
  }
  // Blank frames and the frames of the wipe match neither check and come out as OTHER, so run()
  // does not count them.
  Phase phase() const {
    if (textAt(24, 88, 11) == "VIDEO SYNC:") return Phase::CARD;
    if (isPattern()) return Phase::PATTERN;
    return Phase::OTHER;
  }
  // Runs the screen, pressing Z so that the given passes see it (pass 0 draws a phase's first
  // frame; a press is seen by the pass after the frame it is made on, so passes start at 2, and
  // two presses need a frame between them).
  void run(std::vector<int> cardPresses, std::vector<int> patternPresses) {
    everyFrame = [this, cardPresses, patternPresses](uint32_t frame) {
      Phase p = phase();
      // Presses are timed from the first frame of a phase and queued once. If the card first shows
      // on frame F, presses {50, 300} fall on F + 49 and F + 299. Pass 300 sees the second one and
      // its frame still counts, which makes 301 card frames.
      if (p != Phase::OTHER && !first.count(p)) {
        first[p] = frame;
        for (int pass : p == Phase::CARD ? cardPresses : patternPresses)
          pressAt(frame + static_cast<uint32_t>(pass) - 1, test::KEY_Z);
      }
      if (p != Phase::OTHER) ++frames[p];
    };
    start = board.frameCounter;
    noticeScreen(board);
    everyFrame = nullptr;
  }
  std::map<Phase, uint32_t> first;
  std::map<Phase, int> frames;
  uint32_t start = 0;
};

TEST_F(NoticeTest, ButtonZeroHoldsTheCardAndThePatternAndThenEndsThem) {
  struct Case {
    const char* name;
    std::vector<int> cardPresses, patternPresses;
    int cardFrames, patternFrames;
  } cases[] = {
      {"untouched", {}, {}, 180, 60},
      {"card held, then released", {50, 300}, {}, 301, 60},
      {"card held and released at once", {10, 20}, {}, 21, 60},
      {"pattern held, then released", {}, {10, 100}, 180, 101},
      {"pattern held and released at once", {}, {2, 4}, 180, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // run() queues presses only for a phase that is not yet in this map, so a leftover entry would
    // leave the next case without its presses.
    first.clear();
    frames.clear();
    run(c.cardPresses, c.patternPresses);
    EXPECT_EQ(frames[Phase::CARD], c.cardFrames);
    // With start at 0, the untouched case has the card on frames 11 to 190, the pattern on 201 to
    // 260 and the end of the wipe on 296, where the counter must stand when the screen returns.
    EXPECT_EQ(frames[Phase::PATTERN], c.patternFrames);
    // 10 blank frames before the card, 10 between card and pattern, 36 of wipe.
    EXPECT_EQ(first[Phase::CARD], start + 11);
    EXPECT_EQ(first[Phase::PATTERN], first[Phase::CARD] + c.cardFrames + 10);
    EXPECT_EQ(board.frameCounter, first[Phase::PATTERN] + c.patternFrames - 1 + 36);
    EXPECT_TRUE(isBlack());
  }
}

TEST_F(NoticeTest, TheCardShowsTheRampsThePacingTheNoticeAndTheFooter) {
  bool checked = false;
  everyFrame = [this, &checked](uint32_t) {
    if (checked || phase() != Phase::CARD) return;
    checked = true;
    EXPECT_EQ(textAt(48, 32, 16), "0123456789ABCDEF");
    const Ramp ramps[4] = {Ramp::RED, Ramp::GREEN, Ramp::BLUE, Ramp::GREY};
    const char letters[] = "RGBK";
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(textAt(40, 40 + 8 * r, 1), std::string(1, letters[r]));
      EXPECT_EQ(textAt(176, 40 + 8 * r, 1), std::string(1, letters[r]));
      for (int c = 0; c < 16; ++c) {
        // Characters are 8 pixels wide, so the swatch of level c lies under its digit in the
        // heading, and the right-hand letters at 176 = 48 + 16 * 8 follow the last swatch.
        const int x = 48 + 8 * c, y = 40 + 8 * r;
        // The swatch is a solid block of its colour.
        EXPECT_EQ(board.gameBitmap->pixels[(y + 3) * board.gameBitmap->pitch + x + 3], rampColour(ramps[r], c)) << r << " " << c;
      }
    }
    EXPECT_EQ(textAt(0, 96, 28), "         VBL END SYNC (3)");
    // y = 96 is cell row 12, and the nine leading blanks put the first letter in column 9.
    EXPECT_EQ(cell(9, 12).colour, 70);
    EXPECT_EQ(row(22), "  PRESS Z TO HOLD THE CARD");
    EXPECT_EQ(row(23), "  AND AGAIN TO GO ON.");
    EXPECT_EQ(row(29), std::string("  ") + MAKER_ADDRESS);
    EXPECT_EQ(colour(29, MAKER_ADDRESS), 70);
    const char* lines[3] = {VERSION_LINE, MAKER_LINE_1, MAKER_LINE_2};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(row(32 + i), std::string("  ") + lines[i]);
      EXPECT_EQ(colour(32 + i, lines[i]), 75);
    }
    // A margin all round: nothing drawn in the last column or the last row of cells.
    const Bitmap& b = *board.gameBitmap;
    int inked = 0;
    for (int y = 0; y < 288; ++y)
      for (int x = 0; x < 224; ++x)
        if ((x >= 216 || y >= 280) && b.pixels[y * b.pitch + x] != 0) ++inked;
    EXPECT_EQ(inked, 0);
  };
  noticeScreen(board);
  // Without this, a card that never came up would let the test pass with nothing compared.
  EXPECT_TRUE(checked);
}

TEST_F(NoticeTest, ThePatternIsDrawnWithoutShadowAndWipedBandByBand) {
  std::vector<int> blackBands;  // rows of 8 pixels that are black, on each frame after the pattern
  bool patternChecked = false, patternSeen = false;
  everyFrame = [&](uint32_t) {
    if (!patternChecked && isPattern()) {
      patternChecked = patternSeen = true;
      for (int r = 0; r < 36; ++r)
        for (int c = 0; c < 28; ++c) {
          test::Cell cl = cell(c, r);
          ASSERT_EQ(cl.code, 16 + (c % 2) + 2 * (r % 2)) << c << " " << r;
          ASSERT_EQ(cl.colour, 255) << c << " " << r;
        }
      return;
    }
    // Recording starts once the pattern has been seen and is no longer whole, which leaves out the
    // card and the blank frames before it.
    if (!patternSeen || isPattern()) return;
    int bands = 0;
    // Counts from the top and stops at the first band with a lit pixel, so a band blacked out of
    // order adds nothing.
    while (bands < 36) {
      bool black = true;
      for (int y = 8 * bands; y < 8 * bands + 8 && black; ++y)
        for (int x = 0; x < GAME_WIDTH && black; ++x) black = board.gameBitmap->pixels[y * board.gameBitmap->pitch + x] == 0;
      if (!black) break;
      ++bands;
    }
    blackBands.push_back(bands);
  };
  noticeScreen(board);
  // Asserted before the loop indexes 36 entries; it also shows that no frame follows the last
  // band.
  ASSERT_EQ(blackBands.size(), 36u);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(blackBands[static_cast<std::size_t>(i)], i + 1) << i;
}

TEST_F(NoticeTest, AQuitEndsTheScreenAtOnce) {
  for (Phase quitIn : {Phase::CARD, Phase::PATTERN}) {
    bool pressed = false;
    uint32_t quitFrame = 0;
    // The first round leaves this at 0, which would tell the second screen to quit from the start.
    board.running = 1;
    everyFrame = [&](uint32_t frame) {
      if (!pressed && phase() == quitIn) {
        pressed = true;
        quitFrame = frame;
        board.running = 0;
      }
    };
    noticeScreen(board);
    // No frame may follow the one that cleared running, so a quit on the card skips the pattern
    // and the wipe as well.
    EXPECT_EQ(board.frameCounter, quitFrame) << static_cast<int>(quitIn);
  }
}

}  // namespace
}  // namespace zev
