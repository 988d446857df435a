// The input test, the sound test, the statistics and the clearing of the backup data.
#include <gtest/gtest.h>

#include "build_info.h"
#include "service/service_fixture.h"
#include "service/statistics.h"

namespace zev {
namespace {

using test::ServiceTest;
using test::Step;

// Drives the input test, sound test, statistics and clear screens with scripted keys and compares
// the text, colours, pixels, sound channels and backup data they produce. Each screen function
// runs its own frames until a key ends it, so the checks sit in everyFrame and at callbacks
// installed beforehand, and the end frame is checked after it returns. The statistics and clear
// tests share one set of backup data, whose expected pages are written out as tables. Two further
// tests call the totals and formatting functions directly, without a screen.
std::string trimmed(std::string s) {
  const std::size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? "" : s.substr(start);
}

TEST_F(ServiceTest, TheInputTestShowsEachInputAndLeavesOnButtonsTwoAndThree) {
  // Rows 5 to 17: UP, DOWN, LEFT, RIGHT, (gap), BTN 0 TRIG, BTN 0 PUSH, ... BTN 3 PUSH.
  const int rows[12] = {5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17};
  // Reading a row that was never "ON" creates its entry with 0, so the expectations at the end
  // need no lookup check.
  std::map<int, int> onFrames;  // row -> frames it read "ON"
  bool layoutChecked = false;
  uint32_t start = board.frameCounter;
  // Entered with button 3 held, as from the menu.
  holdFrom(start + 1, test::KEY_ENTER);
  // Counted from start, Z is down for frame 15, X from 20 to 29, LEFT from 34 to 38 and UP from 43
  // to 45, so end is start + 46. SHIFT follows at start + 56 while ENTER is still down, and that
  // pair ends the test.
  uint32_t end = playFrom(start + 10, {{test::KEY_Z, 1, 5}, {test::KEY_X, 10}, {test::KEY_LEFT, 5}, {test::KEY_UP, 3}});
  holdFrom(end + 10, test::KEY_SHIFT);
  everyFrame = [&](uint32_t) {
    if (title() != "INPUT TEST") return;
    if (!layoutChecked) {
      layoutChecked = true;
      const char* labels[12] = {"UP",         "DOWN",       "LEFT",       "RIGHT",      "BTN 0 TRIG", "BTN 0 PUSH",
                                "BTN 1 TRIG", "BTN 1 PUSH", "BTN 2 TRIG", "BTN 2 PUSH", "BTN 3 TRIG", "BTN 3 PUSH"};
      for (int i = 0; i < 12; ++i) EXPECT_EQ(row(rows[i]).substr(5, std::string(labels[i]).size()), labels[i]) << i;
      EXPECT_EQ(line(26), "PRESS BTN 2 AND 3");
      EXPECT_EQ(line(27), "(SHIFT & ENTER KEYS)");
      EXPECT_EQ(row(28), "    TO GO BACK TO MENU");
      EXPECT_EQ(colour(26, "PRESS"), 225);
      EXPECT_EQ(line(30), MAKER_ADDRESS);
    }
    for (int r : rows) {
      const std::string state = trimmed(row(r).substr(23));
      // Inside the callback a failed ASSERT leaves only the callback, not the test, so the screen
      // keeps running and the remaining rows of that frame are not counted.
      ASSERT_TRUE(state == "ON" || state == "OFF") << r << ": " << state;
      EXPECT_EQ(cell(23, r).colour, state == "ON" ? 70 : 220) << r;
      if (state == "ON") ++onFrames[r];
    }
  };
  inputTest(board);
  EXPECT_TRUE(layoutChecked);
  // It stayed while button 3 alone was held, and left once button 2 joined it.
  EXPECT_GE(board.frameCounter, end + 10);
  EXPECT_LE(board.frameCounter, end + 12);
  EXPECT_EQ(onFrames[5], 3);   // UP held 3 frames
  EXPECT_EQ(onFrames[6], 0);
  EXPECT_EQ(onFrames[7], 5);   // LEFT
  EXPECT_EQ(onFrames[8], 0);
  EXPECT_EQ(onFrames[10], 1);  // each TRIG line for one frame per press
  EXPECT_EQ(onFrames[11], 1);
  EXPECT_EQ(onFrames[12], 1);
  EXPECT_EQ(onFrames[13], 10);
  EXPECT_EQ(onFrames[14], 0);  // button 2 only on the frame that ends the test
  EXPECT_EQ(onFrames[15], 0);
  EXPECT_LE(onFrames[16], 1);  // pressed before the screen showed its first state
  // Button 3 is held from before the script to the end, so its PUSH line has to read "ON" for at
  // least the 46 frames of the script.
  EXPECT_GE(onFrames[17], static_cast<int>(end - start));
}

TEST_F(ServiceTest, TheSoundTestPlaysSongsAndEffectsByNumber) {
  // A looping effect on channel 1 shows whether a request stops every channel.
  auto loopOnChannelOne = [this] { playSoundEffect(board.soundEffects, 2, 1, 0, true); };
  loopOnChannelOne();
  // One group of key steps with the state expected shortly after it. The numbers are shown in
  // hexadecimal, and a channel is described by the effect playing on it, 0 for none.
  struct Check {
    std::vector<Step> steps;
    const char* music;
    const char* effect;
    int channel0;  // effect on channel 0, -1: not checked
    int channel1;  // effect on channel 1
  };
  const Step left{test::KEY_LEFT}, right{test::KEY_RIGHT}, up{test::KEY_UP}, down{test::KEY_DOWN}, z{test::KEY_Z};
  auto lefts = [&](int n) { return std::vector<Step>(static_cast<std::size_t>(n), left); };
  // Each entry continues from the state the previous one left, so their order matters. The third
  // leaves music at 02, the fourth moves to the effect row and wraps it from 00 to 1F, and 15
  // steps left then give 10 hexadecimal. Three more reach 0D.
  std::vector<Check> checks = {
      {{left}, "1F", "00", -1, 2},                       // music wraps below 0
      {{right, right}, "01", "00", -1, 2},               // and above 1F
      {{{test::KEY_RIGHT, 30}}, "02", "00", -1, 2},      // a held push is one step
      {{down, left, z}, "02", "1F", -1, 2},              // 0x1F: nothing is loaded there, nothing happens
      {lefts(15), "02", "10", -1, 2},
      {{z}, "02", "10", -1, 2},                          // 0x10 and above play nothing
      {{left, left, left, z}, "02", "0D", 0, 0},         // 0x0D was never loaded: every effect stops
  };
  // These start from effect 0D with the loop on channel 1 running again, since the last entry
  // above stopped it. Twelve steps left from 0D give 01. The last entry returns to the music row
  // and takes it from 02 to 00, the starting point for the steps to 0C and 14.
  std::vector<Check> more = {
      {lefts(12), "02", "01", -1, 2},
      {{z}, "02", "01", 1, 2},                           // plays on channel 0
      {{left, z}, "02", "00", 0, 0},                     // effect 0 stops them all
      {{up, left, left}, "00", "00", -1, -1},
  };
  std::vector<std::string> failures;
  uint32_t frame = 0;
  bool scripted = false;
  everyFrame = [&](uint32_t now) {
    if (scripted || title() != "SOUND TEST") return;
    // The whole script is laid out in this one frame, each part starting at the frame where the
    // previous one ended. A second pass would schedule every key again.
    scripted = true;
    EXPECT_EQ(row(5).substr(5, 5), "MUSIC");
    EXPECT_EQ(row(7).substr(5, 12), "SOUND EFFECT");
    EXPECT_EQ(row(9).substr(5), "EXIT");
    frame = now;
    std::size_t index = 0;
    for (auto* list : {&checks, &more}) {
      for (const Check& c : *list) {
        // The check comes three frames after the last release. The next key goes down four frames
        // after the check, so it cannot disturb what is being read.
        frame = playFrom(frame, c.steps) + 3;
        // The index is captured by value because it has moved on by the time the check runs. The
        // failure list is captured by reference and outlives the callbacks, which run during
        // soundTest.
        at(frame, [this, c, index, &failures] {
          const std::string music = row(5).substr(24), effect = row(7).substr(24);
          if (music != c.music || effect != c.effect)
            failures.push_back(std::to_string(index) + ": " + music + " " + effect);
          if (c.channel0 >= 0 && channelPlaying(board.soundEffects, 0) != c.channel0)
            failures.push_back(std::to_string(index) + ": channel 0");
          if (c.channel1 >= 0 && channelPlaying(board.soundEffects, 1) != c.channel1)
            failures.push_back(std::to_string(index) + ": channel 1");
        });
        ++index;
      }
      // One frame after the last check of the first list and before the next key, the loop is
      // started again. Without it, the second list could not tell an effect that leaves channel 1
      // alone from one that stops it.
      if (list == &checks) at(frame + 1, loopOnChannelOne);
    }
    // Music 0x14 asks for song 0, the silence; then EXIT.
    frame = playFrom(frame, std::vector<Step>(12, right)) + 3;
    at(frame, [this, &failures] {
      if (row(5).substr(24) != "0C") failures.push_back("music 0C: " + row(5).substr(24));
    });
    frame = playFrom(frame, std::vector<Step>(8, right));
    // Twelve steps from 00 showed 0C; eight more give 14 hexadecimal. The song is looked at only
    // 30 frames after the button, not at once.
    frame = playFrom(frame, {z}) + 30;
    at(frame, [this, &failures] {
      if (row(5).substr(24) != "14") failures.push_back("music 14: " + row(5).substr(24));
      if (!isSongPlaying(board.music, 0)) failures.push_back("song 0 is not playing");
    });
    frame = playFrom(frame, {down, down, z});
  };
  soundTest(board);
  EXPECT_TRUE(scripted);
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  EXPECT_EQ(board.running, 1);
  EXPECT_LE(board.frameCounter, frame + 2);  // EXIT ends the screen after that frame
}

// Only two characters have been played: the last, 14, with 4 starts and the third, 2, with 1. The
// third has a negative best level, -7, which the pages show as 7. All the others keep their
// cleared values, so character 0 serves as the page of one never played.
BackupData statisticsFixture() {
  BackupData data{};
  clearBackupData(data);
  CharacterStats& last = data.characterStats[14];
  last = {4, 7384, 59, 4000, 123, 45, 98765, 9, 16, 3, 10, 12};
  CharacterStats& third = data.characterStats[2];
  third = {1, 100, 100, 100, 0, 0, 0, -7, 0, 0, 0, 0};
  return data;
}

struct Page {
  const char* heading;
  int colour;
  std::vector<const char*> values;  // rows 7, 9, 10, 13, 14, 15, 16, 17, 20, 21, 24, 25, 26, 27
};

// Counts and times are summed over both played characters: 4 + 1 starts, and 7384 + 100 = 7484
// seconds, shown as 2h04m44s. The average time is 7484 / 5, cut to 1496 seconds or 0h24m56s, and
// the average level is 1 + 10 / 5 = 3.00. Score 98765 is shown with a zero appended.
const Page GRAND_TOTAL_PAGE = {"GRAND TOTAL", 250,
                               {"5", "987650", "16", "10", "3", "12", "9", "3.00", "123", "45", "2h04m44s",
                                "1h06m40s", "0h24m56s", "0h00m59s"}};
const Page LAST_PAGE = {"CHARACTER:", 75,
                        {"4", "987650", "16", "10", "3", "12", "9", "3.50", "123", "45", "2h03m04s", "1h06m40s",
                         "0h30m46s", "0h00m59s"}};
// With no starts, the averages fall back to level 1.00 and zero time. The shortest time still
// holds 65535, its cleared value, which prints as 18h12m15s.
const Page NEVER_PLAYED_PAGE = {"CHARACTER:", 75,
                                {"0", "00", "0", "0", "0", "0", "0", "1.00", "0", "0", "0h00m00s", "0h00m00s",
                                 "0h00m00s", "18h12m15s"}};
const Page THIRD_PAGE = {"CHARACTER:", 75,
                         {"1", "00", "0", "0", "0", "0", "7", "1.00", "0", "0", "0h01m40s", "0h01m40s", "0h01m40s",
                          "0h01m40s"}};

TEST_F(ServiceTest, TheStatisticsShowTheGrandTotalAndEachCharacter) {
  const Step left{test::KEY_LEFT}, right{test::KEY_RIGHT}, up{test::KEY_UP}, down{test::KEY_DOWN};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int character;  // -1 the grand total
    const Page* page;
  } cases[] = {
      {"at first", {}, -1, &GRAND_TOTAL_PAGE},
      {"left wraps to the last character", {left}, 14, &LAST_PAGE},
      {"up does the same", {up}, 14, &LAST_PAGE},
      {"right goes to the first", {right}, 0, &NEVER_PLAYED_PAGE},
      {"a held push is one step", {{test::KEY_DOWN, 40}}, 0, &NEVER_PLAYED_PAGE},
      {"down three times", {down, down, down}, 2, &THIRD_PAGE},
      {"right from the last character is the grand total", {left, right, right}, 0, &NEVER_PLAYED_PAGE},
  };
  const int valueRows[14] = {7, 9, 10, 13, 14, 15, 16, 17, 20, 21, 24, 25, 26, 27};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    boot();
    gameData.backupData = statisticsFixture();
    bool checked = false;
    uint32_t leaveFrame = 0;
    everyFrame = [&](uint32_t frame) {
      if (leaveFrame || title() != "STATISTICS") return;
      // The page is read 15 frames after the last release. A nonzero leaveFrame also marks the
      // script as scheduled, so it is laid out once per case.
      leaveFrame = playFrom(frame, c.steps) + 15;
      at(leaveFrame, [&] {
        checked = true;
        EXPECT_EQ(trimmed(row(5)).substr(0, std::string(c.page->heading).size()), c.page->heading);
        EXPECT_EQ(colour(5, c.page->heading), c.page->colour);
        for (int i = 0; i < 14; ++i) {
          const std::string r = row(valueRows[i]);
          EXPECT_EQ(r.size(), 26u) << valueRows[i] << ": " << r;  // the value ends in column 25
          // The leading space makes the whole value match: an expected "0" would otherwise also
          // accept a row ending in "10".
          EXPECT_TRUE(r.ends_with(std::string(" ") + c.page->values[static_cast<std::size_t>(i)]))
              << valueRows[i] << ": " << r;
          EXPECT_EQ(cell(25, valueRows[i]).colour, 70) << valueRows[i];
        }
        EXPECT_EQ(row(9).substr(4, 7), "HISCORE");
        EXPECT_EQ(row(16).substr(5, 7), "HIGHEST");
        EXPECT_EQ(line(29), "UP/DOWN TO SELECT CHAR");
        EXPECT_EQ(line(30), "BUTTON TO RETURN TO MENU");
        EXPECT_EQ(colour(30, "BUTTON"), 225);
        EXPECT_EQ(line(33), VERSION_LINE);
        // The character's glyph in font 3 beside the heading, nothing for the grand total.
        const Bitmap* glyph = board.fonts[3].glyphs[FIRST_CHARACTER + (c.character < 0 ? 0 : c.character)];
        // For a character, every set pixel of the glyph's mask must appear in colour 255. For the
        // grand total, character 0's glyph only supplies the size of the area, which must be
        // completely empty.
        int matching = 0, lit = 0;
        for (int y = 0; y < glyph->height; ++y)
          for (int x = 0; x < glyph->width; ++x) {
            const uint8_t p = board.gameBitmap->pixels[(34 + y) * board.gameBitmap->pitch + 122 + x];
            lit += p != 0;
            matching += glyph->mask[y * glyph->pitch + x] != 0 && p == 255;
          }
        if (c.character < 0) {
          EXPECT_EQ(lit, 0);
        } else {
          int shape = 0;
          for (int y = 0; y < glyph->height; ++y)
            for (int x = 0; x < glyph->width; ++x) shape += glyph->mask[y * glyph->pitch + x] != 0;
          // An empty glyph would make the comparison below hold with 0 on both sides.
          EXPECT_GT(shape, 0);
          EXPECT_EQ(matching, shape);
        }
        headless::setKey(test::KEY_Z, true);
      });
      at(leaveFrame + 1, [] { headless::setKey(test::KEY_Z, false); });
    };
    statisticsScreen(board, gameData.backupData);
    EXPECT_TRUE(checked);
    EXPECT_LE(board.frameCounter, leaveFrame + 2);  // a press ends the screen
  }
}

TEST(Statistics, TheGrandTotalSumsCountsAndKeepsTheBests) {
  BackupData data{};
  clearBackupData(data);
  // 65535 stands for no time yet. Being the largest 16-bit value, it loses to any real time when
  // the minimum is taken, as 200 does below.
  EXPECT_EQ(grandTotal(data).playTimeShortest, 65535);
  EXPECT_EQ(grandTotal(data).starts, 0u);
  data.characterStats[0].levelBest = -12;
  data.characterStats[1].levelBest = 9;
  data.characterStats[1].playTimeShortest = 300;
  data.characterStats[2].playTimeShortest = 200;
  data.characterStats[0].starts = 2;
  data.characterStats[14].starts = 3;
  data.characterStats[5].hiScore = 4000000000u;
  CharacterStats t = grandTotal(data);
  // Best levels are compared by magnitude, so -12 beats 9 and the total reports 12.
  EXPECT_EQ(t.levelBest, 12);
  EXPECT_EQ(t.playTimeShortest, 200);
  EXPECT_EQ(t.starts, 5u);
  EXPECT_EQ(t.hiScore, 4000000000u);
}

TEST(Statistics, TimesAndAverages) {
  struct Case {
    uint32_t seconds;
    const char* text;
  } times[] = {{0, "0h00m00s"}, {59, "0h00m59s"}, {3600, "1h00m00s"}, {65535, "18h12m15s"}, {360000, "100h00m00s"}};
  // The hours are not limited to two digits or wrapped at a day: 360000 seconds gives 100h.
  for (const auto& c : times) EXPECT_EQ(formatPlayTime(c.seconds), c.text);
  CharacterStats s{};
  EXPECT_EQ(formatAverageLevel(s), "1.00");
  s.starts = 3;
  s.cleared = 2;
  // The average is one more than the levels cleared per start: 1 + 2 / 3, rounded to 1.67.
  EXPECT_EQ(formatAverageLevel(s), "1.67");
}

TEST_F(ServiceTest, ClearingTheBackupDataAsksAndDefaultsToNo) {
  const Step up{test::KEY_UP}, down{test::KEY_DOWN}, z{test::KEY_Z};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool cleared;
  } cases[] = {
      {"confirmed at once", {z}, false},
      {"up to yes", {up, z}, true},
      {"down wraps to yes", {down, z}, true},
      {"down twice is no again", {down, down, z}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    boot();
    // The filled data goes into memory after boot has written a cleared file. Memory and file
    // therefore differ, and a screen that saved unchanged data would be noticed in the file check.
    gameData.backupData = statisticsFixture();
    uint32_t confirmFrame = 0;
    bool layoutChecked = false;
    everyFrame = [&](uint32_t frame) {
      if (confirmFrame || title() != "CLEAR BACKUP DATA") return;
      EXPECT_EQ(row(5), "   ARE YOU SURE ?");
      EXPECT_EQ(row(7), "   YOU CANNOT UNDO THIS.");
      EXPECT_EQ(row(10), "     YES");
      EXPECT_EQ(row(12).substr(5), "NO");
      EXPECT_EQ(cell(3, 12).glyph, '>');  // the cursor starts on "NO"
      EXPECT_EQ(cell(3, 10).glyph, ' ');
      layoutChecked = true;
      confirmFrame = playFrom(frame, c.steps);
    };
    clearBackupScreen(board, gameData.backupData);
    EXPECT_TRUE(layoutChecked);
    BackupData expected = statisticsFixture();
    if (c.cleared) clearBackupData(expected);
    EXPECT_EQ(gameData.backupData, expected);
    // The screen ends on the frame of the press; a clear adds a second of blank screen.
    const uint32_t pressFrame = confirmFrame - 1;
    EXPECT_EQ(board.frameCounter - pressFrame, c.cleared ? 60u : 0u);
    // Only the memory changed; the file is written by the next save.
    BackupData onDisk{};
    ASSERT_EQ(loadBackupData(backupFile(), onDisk), 0);
    BackupData written{};
    clearBackupData(written);
    EXPECT_EQ(onDisk, written);
  }
}

}  // namespace
}  // namespace zev
