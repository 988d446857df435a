// The game top's flow from power-on: boot, calibration, then service menu, notice and game in
// turn, and the save at the end.
#include "app/game_top.h"

#include <gtest/gtest.h>

#include "app/calibration.h"
#include "support/board_fixture.h"

namespace zev {
namespace {

using test::BoardTest;

// OTHER stands for whatever screen() does not recognise, including the boot; watch() neither
// records nor counts it.
enum class Screen { OTHER, CALIBRATING, SYNC_LINE, NOTICE_CARD, MENU };

// Runs the whole game top and follows it from outside: a hook on each frame names the screen by
// its text, records it, then lets the test's onScreen react with key presses. Since gameTop
// returns only when the program ends, each test has to arrange its own way out.
class GameTopTest : public BoardTest {
 public:
  Screen screen() const {
    const std::string top = row(0);
    if (top == "CALIBRATING...") return Screen::CALIBRATING;
    if (top.starts_with("SYNC = ")) return Screen::SYNC_LINE;
    // textAt takes pixels and a length in characters: x = 24, y = 88 is column 3 of row 11.
    if (textAt(24, 88, 11) == "VIDEO SYNC:") return Screen::NOTICE_CARD;
    if (row(2) == "  MENU MODE") return Screen::MENU;
    return Screen::OTHER;
  }
  // Records each screen as it first appears after another one, and the frames it showed.
  void watch() {
    seen.clear();
    firstFrame.clear();
    framesShown.clear();
    syncLine.clear();
    cardLine.clear();
    cardLineStart = cardColour = -1;
    // watch() drops the reaction of the previous case, so quitOn or an assignment to onScreen has
    // to come after it.
    onScreen = nullptr;
    everyFrame = [this](uint32_t frame) {
      Screen s = screen();
      // A screen that gives way to OTHER and comes back is not recorded again unless another named
      // screen came between.
      if (s != Screen::OTHER && (seen.empty() || seen.back() != s)) {
        seen.push_back(s);
        // Overwritten at each recorded appearance, so firstFrame[s] == frame is true just on the
        // frame a screen comes up. The reactions use this to act once per appearance.
        firstFrame[s] = frame;
        if (s == Screen::SYNC_LINE) syncLine = row(0);
        if (s == Screen::NOTICE_CARD) {
          cardMethod = board.syncMethod;
          cardLine = textAt(0, 96, 28);
          const std::size_t start = cardLine.find_first_not_of(' ');
          // The leading blanks give the position: "VBL END SYNC (3)" after nine blanks starts at x
          // = 72, and its 16 characters end at 72 + 128 = 200.
          cardLineStart = start == std::string::npos ? -1 : 8 * static_cast<int>(start);
          cardLine = start == std::string::npos ? "" : cardLine.substr(start);
          cardColour = cell(cardLineStart / 8, 12).colour;
        }
      }
      if (s != Screen::OTHER) ++framesShown[s];
      // Called after the records are updated, so a reaction can rely on seen and firstFrame
      // including this frame.
      if (onScreen) onScreen(s, frame);
    };
  }
  std::vector<Screen> seen;
  std::map<Screen, uint32_t> firstFrame;
  std::map<Screen, int> framesShown;
  std::string syncLine, cardLine;
  int cardLineStart = -1;
  int cardColour = -1;
  int32_t cardMethod = 0;
  std::function<void(Screen, uint32_t)> onScreen;

  // Leaves the program with Escape once the screen has been seen `times` times.
  void quitOn(Screen target, int times = 1) {
    // The count lives inside the lambda, hence mutable. It is the last condition but one, so only
    // new appearances of the target raise it.
    onScreen = [this, target, times, count = 0](Screen s, uint32_t frame) mutable {
      if (s == target && firstFrame[s] == frame && ++count == times) pressAt(frame + 2, platform::KEY_ESCAPE);
    };
  }
};

TEST_F(GameTopTest, TheServiceButtonHeldAtTheEndOfTheBootOpensTheMenuFirst) {
  struct Case {
    bool held;
    std::vector<Screen> order;
  } cases[] = {
      {true, {Screen::CALIBRATING, Screen::SYNC_LINE, Screen::MENU, Screen::NOTICE_CARD}},
      {false, {Screen::CALIBRATING, Screen::SYNC_LINE, Screen::NOTICE_CARD, Screen::MENU}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held ? "held" : "not held");
    restart();
    writeClearedBackupFile();
    startUp();
    watch();
    // The key is down from frame 2 on, long before the boot ends, and stays down until the menu
    // shows.
    if (c.held) holdFrom(2, test::KEY_ENTER);
    onScreen = [this, &c](Screen s, uint32_t frame) {
      if (firstFrame[s] != frame) return;
      if (s == Screen::MENU && c.held) {
        // Leave the menu with "RETURN TO GAME": up twice from the top wraps to it.
        releaseAt(frame, test::KEY_ENTER);
        pressAt(frame + 3, test::KEY_UP);
        pressAt(frame + 6, test::KEY_UP);
        pressAt(frame + 9, test::KEY_Z);
      }
      // The fourth recorded screen completes either order, so the same exit serves both cases.
      if (seen.size() == 4) pressAt(frame + 2, platform::KEY_ESCAPE);
    };
    gameTop(board, gameData);
    EXPECT_EQ(seen, c.order);
  }
}

TEST_F(GameTopTest, TheCalibrationPicksThePacingAndTheCardShowsIt) {
  struct Case {
    const char* name;
    // -1 asks for a calibration, other values are used as they are. A calibrated method is stored
    // negative, as -3 or -1; the card prints it without the sign and in yellow instead of green.
    int8_t setting;
    bool slowMachine;  // every frame takes two vertical blanks
    const char* syncLine;  // empty: no calibration
    int32_t method;
    const char* card;
    int colour;
  } cases[] = {
      {"60 Hz", -1, false, "SYNC = 3 (VBL END)", -3, "VBL END SYNC (3)", 250},
      {"30 frames a second", -1, true, "SYNC = 1 (SYSTEM CLOCK)", -1, "SYSTEM CLOCK SYNC (1)", 250},
      {"vertical blank start from the settings", 2, false, "", 2, "VBL START SYNC (2)", 70},
      {"no pacing from the settings", 0, false, "", 0, "NO SYNC (0)", 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    writeClearedBackupFile();
    Settings s = displaySettings(640, 480);
    s.syncMethod = c.setting;
    startUp(s);
    watch();
    quitOn(Screen::NOTICE_CARD);
    if (c.slowMachine) {
      // The reaction set by quitOn is copied into inner before onScreen is replaced, so the
      // wrapper still leaves at the notice card.
      onScreen = [this, inner = onScreen](Screen screenNow, uint32_t frame) {
        // Adds one more frame of time to each calibration frame. The same number of frames then
        // takes twice as long, and the measured rate falls from 60 to 30.
        if (screenNow == Screen::CALIBRATING) headless::advanceTime(headless::COUNTS_PER_FRAME);
        inner(screenNow, frame);
      };
    }
    gameTop(board, gameData);
    EXPECT_EQ(syncLine, c.syncLine);
    EXPECT_EQ(cardMethod, c.method);
    EXPECT_EQ(cardLine, c.card);
    // Right-aligned to end at x = 200.
    EXPECT_EQ(cardLineStart + 8 * static_cast<int>(std::string(c.card).size()), 200);
    EXPECT_EQ(cardColour, c.colour);
  }
}

TEST_F(GameTopTest, AHeldFireButtonCutsTheSyncLineShort) {
  struct Case {
    bool held;
    int frames;  // the result line, its 60 frames of grid (or one), 5 more
  } cases[] = {{false, 66}, {true, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    restart();
    writeClearedBackupFile();
    startUp();
    watch();
    quitOn(Screen::NOTICE_CARD);
    // The button is never released, so it is already down when the result line appears.
    if (c.held) holdFrom(2, test::KEY_X);
    gameTop(board, gameData);
    EXPECT_EQ(framesShown[Screen::SYNC_LINE], c.frames);
  }
}

TEST_F(GameTopTest, TheCalibrationLeavesItsSpritesHidden) {
  writeClearedBackupFile();
  startUp();
  watch();
  quitOn(Screen::NOTICE_CARD);
  gameTop(board, gameData);
  EXPECT_EQ(board.overlayRestore, 1);
  // Covers tables 0 to 7; table 8 is not looked at. Only the visible bit has to be clear, other
  // flags may remain set.
  for (int l = 0; l < 8; ++l)
    for (uint32_t i = 0; i < board.spriteLayers[l].spriteCount; ++i)
      ASSERT_EQ(board.spriteLayers[l].sprites[i].flags & SPRITE_VISIBLE, 0u) << l << " " << i;
}

TEST_F(GameTopTest, TheEndOfARunSavesTheBackupDataAndClosesTheMusic) {
  struct Case {
    const char* name;
    bool damageFile;  // the boot then clears the data, and the save repairs the file
    bool exitFromMenu;  // "EXIT TO SHELL" rather than Escape
  } cases[] = {{"escape", false, false}, {"exit to shell", false, true}, {"a damaged file", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    BackupData stored{};
    clearBackupData(stored);
    // Sets the stored data apart from cleared data, so a save that wrote defaults would be
    // noticed.
    stored.characterStats[3].starts = 17;
    writeBackupFile(stored);
    if (c.damageFile) {
      std::vector<uint8_t> bytes = test::readBytes(backupFile());
      bytes[5] ^= 1;
      test::writeBytes(backupFile(), bytes);
    }
    startUp();
    watch();
    onScreen = [this, &c](Screen s, uint32_t frame) {
      if (s != Screen::MENU || firstFrame[s] != frame) return;
      if (c.exitFromMenu) {
        // One step up from the top wraps to the last entry, "EXIT TO SHELL"; two steps reach
        // "RETURN TO GAME".
        pressAt(frame + 2, test::KEY_UP);
        pressAt(frame + 5, test::KEY_Z);
      } else {
        pressAt(frame + 2, platform::KEY_ESCAPE);
      }
    };
    gameTop(board, gameData);
    EXPECT_EQ(board.running, 0);
    BackupData saved{};
    // Reads the file again instead of trusting the data in memory. For the damaged file, the 0
    // also shows that the save made it loadable.
    ASSERT_EQ(loadBackupData(backupFile(), saved), 0);
    BackupData expected = stored;
    if (c.damageFile) clearBackupData(expected);
    EXPECT_EQ(saved, expected);
    EXPECT_FALSE(board.music.musicOpen);
    EXPECT_EQ(board.music.song, nullptr);
    EXPECT_EQ(musicHandle(board.music), nullptr);
    EXPECT_EQ(board.archive.file, INVALID_FILE);
  }
}

// The rate is judged in frames per millisecond: 180 / 3000 = 0.060. The range includes 0.058 but
// not 0.062, so 185 frames (0.0617) keep the vertical blank and 173 (0.0577) fall back to the
// system clock.
TEST(CalibrationRate, CloseTo60FramesASecondKeepsTheVerticalBlank) {
  struct Case {
    uint32_t frames, milliseconds;
    int32_t method;
  } cases[] = {
      {180, 3000, -3},  // 60 Hz
      {174, 3000, -3},  // exactly 0.058 counts as near
      {186, 3000, -1},  // exactly 0.062 does not
      {185, 3000, -3},
      {173, 3000, -1},
      {225, 3000, -1},  // 75 Hz
      {90, 3000, -1},
      {181, 3016, -3},  // a late timer reading
      {0, 3000, -1},
      {5, 0, -1},
  };
  // The last two cases are measurements without a usable rate: no frames, or no time passed. Both
  // must give the system clock.
  for (const auto& c : cases)
    EXPECT_EQ(syncMethodForRate(c.frames, c.milliseconds), c.method) << c.frames << " in " << c.milliseconds;
}

}  // namespace
}  // namespace zev
