// The service menu: its items, the cursor, and where each choice leads.
#include "service/service_menu.h"

#include <gtest/gtest.h>

#include "build_info.h"
#include "service/service_controls.h"
#include "service/service_fixture.h"

namespace zev {
namespace {

using test::ServiceTest;
using test::Step;

TEST_F(ServiceTest, TheMenuShowsItsItemsTheCursorAndTheFooter) {
  bool checked = false;
  // serviceMenu() returns only when the menu ends, so the checks run inside this hook, on the
  // first frame that shows the title.
  everyFrame = [&](uint32_t frame) {
    if (checked || title() != "MENU MODE") return;
    checked = true;
    EXPECT_EQ(colour(2, "MENU MODE"), 220);
    const char* items[9] = {"MONITOR TEST 1", "MONITOR TEST 2", "CALIBRATE MONITOR", "INPUT TEST", "SOUND TEST",
                            "STATISTICS",     "CLEAR BACKUP DATA", "RETURN TO GAME", "EXIT TO SHELL"};
    for (int i = 0; i < 9; ++i) {
      // The items stand on every second row, from 5 for the first to 21 for the ninth, and the
      // rows between must be empty.
      const int r = 5 + 2 * i;
      EXPECT_EQ(row(r).substr(5), items[i]) << i;
      // The second item, MONITOR TEST 2, is the one drawn in a colour of its own.
      EXPECT_EQ(colour(r, items[i]), i == 1 ? 126 : 255) << i;
      EXPECT_EQ(row(r + 1), "") << i;
    }
    EXPECT_EQ(cell(3, 5).glyph, '>');
    EXPECT_EQ(cell(3, 5).colour, 250);
    EXPECT_EQ(line(30), MAKER_ADDRESS);
    EXPECT_EQ(colour(30, MAKER_ADDRESS), 70);
    EXPECT_EQ(line(33), VERSION_LINE);
    EXPECT_EQ(line(34), MAKER_LINE_1);
    EXPECT_EQ(line(35), MAKER_LINE_2);
    for (int r = 33; r <= 35; ++r) EXPECT_EQ(cell(2, r).colour, 75) << r;
    // The title is drawn with its drop shadow.
    int shadow = 0;
    // The title starts at column 2 of row 2, so at pixel 16 both ways, and its 9 characters are 8
    // pixels wide. The area is one pixel larger to the right and below, where the shadow falls.
    for (int y = 16; y < 25; ++y)
      for (int x = 16; x < 16 + 8 * 9 + 1; ++x) shadow += board.gameBitmap->pixels[y * board.gameBitmap->pitch + x] == baseFont(board).shadeTable[220];
    EXPECT_GT(shadow, 20);
    pressAt(frame + 2, platform::KEY_ESCAPE);
  };
  serviceMenu(board, gameData.backupData, calibrateSync);
  EXPECT_TRUE(checked);
  // Escape in the menu ends the program, not just the menu.
  EXPECT_EQ(board.running, 0);
}

// The cursor starts on the first of nine items. One push up wraps to EXIT TO SHELL and two reach
// RETURN TO GAME, while nine pushes down come back to the start. Two pushes held for 40 frames
// each still move only two items, to CALIBRATE MONITOR.
TEST_F(ServiceTest, TheCursorWrapsAndMovesOneItemPerPush) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* entered;  // the title of the screen the choice opens; "" when the menu ends
    int32_t running;
  } cases[] = {
      {"confirm at once", {{test::KEY_Z}}, "MONITOR", 1},
      {"up from the first item", {{test::KEY_UP}, {test::KEY_Z}}, "", 0},
      {"up twice", {{test::KEY_UP}, {test::KEY_UP}, {test::KEY_ENTER}}, "", 1},
      {"down held for 40 frames", {{test::KEY_DOWN, 40}, {test::KEY_DOWN, 40}, {test::KEY_Z}}, "CALIBRATING", 1},
      {"down three times, confirmed with button 3",
       {{test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_ENTER}}, "INPUT TEST", 1},
      {"down nine times wraps to the first",
       {{test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN},
        {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_Z}},
       "MONITOR", 1},
      {"down four times", {{test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_Z}},
       "SOUND TEST", 1},
      {"button 1 does not confirm", {{test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_DOWN}, {test::KEY_X}}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh game, as the one before may have left board.running at 0.
    restart();
    boot();
    std::string entered;
    bool scripted = false;
    everyFrame = [&](uint32_t frame) {
      const std::string t = title();
      if (!scripted && t == "MENU MODE") {
        scripted = true;
        const uint32_t end = playFrom(frame, c.steps);
        // Still in the menu well after the last step: leave it.
        at(end + 30, [&] {
          // This is how the button 1 case ends: X opens nothing, the menu is still there 30 frames
          // after the last release, and running becomes the 0 the case expects.
          if (title() == "MENU MODE") board.running = 0;
        });
      }
      // The monitor test has no title to go by, so it is known by two cells of its pattern: 16 at
      // the corner and 16 + 1 + 2 = 19 one cell down and right.
      const bool monitor = cell(0, 0).code == 16 && cell(1, 1).code == 19;
      // Only the first screen entered is kept. An empty title is passed over, since the menu
      // blanks the screen around a change, and the calibration screen is known by row 0 because
      // title() reads row 2.
      if (scripted && entered.empty() && (monitor || (t != "MENU MODE" && !t.empty()) || row(0).starts_with("CALIBRATING"))) {
        entered = monitor ? "MONITOR" : row(0).starts_with("CALIBRATING") ? "CALIBRATING" : t;
        pressAt(frame + 2, platform::KEY_ESCAPE);
      }
    };
    serviceMenu(board, gameData.backupData, calibrateSync);
    EXPECT_EQ(entered, c.entered);
    if (entered.empty()) {
      // running is compared only when no screen was opened; otherwise the Escape pressed above
      // decides it.
      EXPECT_EQ(board.running, c.running);
    }
  }
}

TEST_F(ServiceTest, TheCursorBlinksAndAMoveShowsItAtOnce) {
  std::string shown;  // '>' or ' ' at the cursor cell of rows 5 and 7, frame by frame
  uint32_t menuFrame = 0;
  everyFrame = [&](uint32_t frame) {
    if (title() != "MENU MODE") return;
    if (!menuFrame) {
      menuFrame = frame;
      // The push comes after the two full blink periods of 32 frames that are compared below,
      // which take up frames 0 to 63.
      pressAt(frame + 70, test::KEY_DOWN);
      pressAt(frame + 120, platform::KEY_ESCAPE);
    }
    // Two characters are added for a frame, so frame i has the first item's cell at 2 * i and the
    // second's at 2 * i + 1.
    shown += cell(3, 5).glyph;
    shown += cell(3, 7).glyph;
  };
  serviceMenu(board, gameData.backupData, calibrateSync);
  // Two blink periods on the first item: 23 frames shown, 9 hidden.
  std::string onFirst;
  for (std::size_t i = 0; i < 64; ++i) onFirst += shown[2 * i];
  EXPECT_EQ(onFirst, std::string(23, '>') + std::string(9, ' ') + std::string(23, '>') + std::string(9, ' '));
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(shown[2 * i + 1], ' ') << i;
  // The move: the old cell is blank, the new one shows the cursor from its first frame.
  const std::size_t moved = 71;
  // Frame 71 is 7 frames into a period, when the cursor would still be shown, so the blank here
  // comes from the move and not from the blink.
  EXPECT_EQ(shown[2 * moved], ' ');
  // The move starts the blink anew: the old period would have hidden the cursor from frame 87 on,
  // but it is shown through frame 93 and hidden at 94.
  for (std::size_t i = moved; i < moved + 23; ++i) EXPECT_EQ(shown[2 * i + 1], '>') << i;
  EXPECT_EQ(shown[2 * (moved + 23) + 1], ' ');
}

TEST_F(ServiceTest, MonitorTestTwoOnlyRedrawsTheMenuAndTheSelectionIsKept) {
  std::vector<std::string> titles;
  bool scripted = false;
  everyFrame = [&](uint32_t frame) {
    const std::string t = title();
    // A title is noted only when it differs from the last, so a screen that stays for many frames
    // counts once.
    if (titles.empty() || titles.back() != t) titles.push_back(t);
    if (!scripted && t == "MENU MODE") {
      scripted = true;
      uint32_t end = playFrom(frame, {{test::KEY_DOWN}, {test::KEY_Z}});
      at(end + 40, [this] {
        // Back in the menu, on the same item.
        EXPECT_EQ(title(), "MENU MODE");
        EXPECT_EQ(cell(3, 5).glyph, ' ');
        board.running = 0;
      });
    }
  };
  serviceMenu(board, gameData.backupData, calibrateSync);
  // After the frame that still shows what came before: the menu, cleared once (a blank frame) and
  // drawn again, nothing else.
  titles.erase(titles.begin());
  EXPECT_EQ(titles, (std::vector<std::string>{"", "MENU MODE", "", "MENU MODE"}));
}

TEST_F(ServiceTest, TheMonitorTestFillsTheScreenWithThePatternWithoutShadow) {
  bool checked = false;
  bool menuShadowed = false;
  everyFrame = [&](uint32_t frame) {
    // Here `checked` only says that the key is scripted; that the pattern was really seen follows
    // from menuShadowed, which only the later hook can set.
    if (title() == "MENU MODE" && !checked) {
      pressAt(frame + 3, test::KEY_Z);
      checked = true;
      return;
    }
    if (checked && cell(0, 0).code == 16) {
      // The pattern repeats every two cells both ways: 16 and 17 on even rows, 18 and 19 on odd
      // ones.
      for (int r = 0; r < 36; ++r)
        for (int c = 0; c < 28; ++c) ASSERT_EQ(cell(c, r).code, 16 + (c & 1) + 2 * (r & 1)) << c << " " << r;
      // No drop shadow, and no footer.
      for (int y = 0; y < GAME_HEIGHT; ++y)
        for (int x = 0; x < GAME_WIDTH; ++x) {
          const uint8_t p = board.gameBitmap->pixels[y * board.gameBitmap->pitch + x];
          // The pattern uses two colours, 0 and 255, so a shadow would show up as a third.
          ASSERT_TRUE(p == 0 || p == 255) << x << " " << y;
        }
      pressAt(frame + 3, test::KEY_ENTER);
      // A new hook takes over once the pattern has passed, and waits for the menu to come back.
      everyFrame = [this, &menuShadowed](uint32_t) {
        if (title() != "MENU MODE") return;
        // The menu's title casts its shadow again: pixels in neither the background's nor the
        // title's colour.
        for (int y = 16; y < 25 && !menuShadowed; ++y)
          for (int x = 0; x < GAME_WIDTH; ++x) {
            const uint8_t p = board.gameBitmap->pixels[y * board.gameBitmap->pitch + x];
            if (p != 0 && p != TITLE_COLOUR) menuShadowed = true;
          }
        board.running = 0;
      };
    }
  };
  serviceMenu(board, gameData.backupData, calibrateSync);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(menuShadowed);
}

TEST_F(ServiceTest, ReturnToGameEndsTheMenuAndExitToShellEndsTheProgram) {
  struct Case {
    // From the first item, two pushes up reach RETURN TO GAME and one reaches EXIT TO SHELL. The
    // menu ends either way, and running tells whether the program goes on.
    int ups;
    int32_t running;
  } cases[] = {{2, 1}, {1, 0}};
  for (const auto& c : cases) {
    restart();
    boot();
    // Each step keeps the defaults, one frame down after a gap of four, so the pushes count
    // separately.
    std::vector<Step> steps(static_cast<std::size_t>(c.ups), Step{test::KEY_UP});
    steps.push_back({test::KEY_Z});
    bool scripted = false;
    everyFrame = [&](uint32_t frame) {
      if (!scripted && title() == "MENU MODE") {
        scripted = true;
        playFrom(frame, steps);
      }
    };
    serviceMenu(board, gameData.backupData, calibrateSync);
    EXPECT_EQ(board.running, c.running) << c.ups;
  }
}

}  // namespace
}  // namespace zev
