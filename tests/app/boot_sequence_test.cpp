// The boot screen as a player sees it: every line, its colours, the scrolling, the fatal
// ending, and what the boot leaves loaded.
#include "app/boot_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "common/endian.h"
#include "music/output/music_command.h"
#include "platform/resources.h"
#include "support/board_fixture.h"

namespace zev {
namespace {

using test::BoardTest;

constexpr int ROWS = 36;
// As indexes into the table of buildInitialPalette these are pure green, red, yellow and white: 70
// has j = 30, which gives (0, 255, 0), and 250 has j = 210, which gives (255, 255, 0).
constexpr int GREEN = 70, RED = 220, YELLOW = 250, WHITE = 255;

// f must hold exactly one integer conversion. The text is cut at 63 characters, which the lines
// built here stay well below.
std::string format(const char* f, int n) {
  char text[64];
  std::snprintf(text, sizeof text, f, n);
  return text;
}

// Every line of a boot that finds everything, as it is printed (trailing blanks dropped); the
// last entry is the line the cursor ends on.
std::vector<std::string> goodTranscript(const std::string& video, const std::string& ratio, int joysticks) {
  // A good boot has 55 lines: 9 up to the layers heading, 5 layers, 7 fonts, 8 tables and 14
  // sounds, a blank line and a heading before each of the last three groups, and 6 lines at the
  // end. The index in this list is also the screen row until the scrolling starts, which boot()
  // relies on when it looks at rows 1, 6 and 8.
  std::vector<std::string> t = {video + " VIDEO OK", "PIXEL RATIO IS " + ratio, "8*8 BASE FONT OK",
                                "CHECKING SOUND... OK", "CHECKING MUSIC... OK", "CHECKING INPUTS... OK",
                                std::to_string(joysticks) + " INPUT DEVICES FOUND", "", "LOADING LAYERS:"};
  for (int n = 0; n <= 4; ++n) t.push_back(format("  LAYER #%d... OK", n));
  t.insert(t.end(), {"", "LOADING FONTS:"});
  for (int n = 1; n <= 7; ++n) t.push_back(format("  FONT #%d... OK", n));
  t.insert(t.end(), {"", "ALLOCATING SPRITE TABLES:"});
  for (int n = 1; n <= 8; ++n) t.push_back(format("  TABLE #%d... OK", n));
  t.insert(t.end(), {"", "LOADING SOUNDS:"});
  // The number is printed in hexadecimal, so sound 10 appears as #0A. Sound 13 has no line because
  // its slot stays empty even in a good boot.
  for (int n = 1; n <= 15; ++n)
    if (n != 13) t.push_back(format("  SOUND #%02X... OK", n));
  t.insert(t.end(), {"", "LOADING MUSIC... OK", "LOADING MAP... OK", "CHECKING BACKUP DATA... OK", "", ""});
  return t;
}

// Replaces a line "X... OK" by "X..." followed by the lines given.
void failLine(std::vector<std::string>& t, const std::string& line, std::vector<std::string> after) {
  // The line must match in full, with its indentation and its " OK"; cutting the last 3 characters
  // then leaves "  SOUND #05..." from "  SOUND #05... OK".
  auto it = std::find(t.begin(), t.end(), line);
  // A failed ASSERT returns from this helper and not from the test, so the transcript then stays
  // unchanged and the caller goes on. It also requires the helper to return void, which is why t
  // is changed in place.
  ASSERT_NE(it, t.end()) << line;
  *it = line.substr(0, line.size() - 3);
  t.insert(it + 1, after.begin(), after.end());
}

// The fatal ending replaces everything after the failed line.
void failFatally(std::vector<std::string>& t, const std::string& line, const std::string& error) {
  auto it = std::find(t.begin(), t.end(), line);
  ASSERT_NE(it, t.end()) << line;
  *it = line.substr(0, line.size() - 3);
  t.erase(it + 1, t.end());
  // The prompt has to be the last entry, since the cursor stays on its row and boot() looks for it
  // there. With no sound device 4 lines remain, these 6 follow, and the other 26 rows are empty.
  t.insert(t.end(), {error, "", "   *** FATAL ERROR ***", "   UNABLE TO CONTINUE.", "", "PRESS ESC TO QUIT."});
}

// What the 36 rows show once the transcript has been printed: its last 36 lines, or all of it
// followed by empty rows.
std::vector<std::string> screenOf(const std::vector<std::string>& t) {
  std::vector<std::string> rows;
  // For the 55 lines of a good boot this is 19, so the top row shows "  FONT #4... OK". One extra
  // error line further down moves the top row on to font 5.
  std::size_t first = t.size() > ROWS ? t.size() - ROWS : 0;
  rows.assign(t.begin() + static_cast<std::ptrdiff_t>(first), t.end());
  // Fills a short transcript up with empty strings; a long one already has 36 rows at this point.
  rows.resize(ROWS);
  return rows;
}

class BootTest : public BoardTest {
 public:
  // Runs the boot; the fatal ending is left with Escape once it has waited `holdFrames`.
  void boot(uint32_t holdFrames = 60) {
    // The boot does not return until it is over, so the screens in between are caught by this hook
    // while it runs.
    everyFrame = [this, holdFrames](uint32_t frame) {
      // console.y counts pixels and a row is 8 of them high, so 280 is row 35. A fatalFrame of 0
      // means the prompt has not been seen yet, which keeps Escape from being scheduled more than
      // once.
      if (fatalFrame == 0 && row(board.console.y / 8) == "PRESS ESC TO QUIT.") {
        fatalFrame = frame;
        pressAt(frame + holdFrames, platform::KEY_ESCAPE);
      }
      // Row 8 holds this heading until scrolling starts, so the first nine lines are still in
      // place when the copy is taken. It is taken once, while head is empty.
      if (head.empty() && row(8) == "LOADING LAYERS:") {
        head = screenRows();
        deviceCountColour = cell(0, 6).colour;
        // A negative colour means the text is not on the row, so the word that was really printed
        // decides which colour is kept.
        ratioColour = colour(1, "DOUBLE") >= 0 ? colour(1, "DOUBLE") : colour(1, "SINGLE");
      }
    };
    bootSequence(board, gameData);
    // The hook belongs to this run; left in place, it would go on acting on the frames of whatever
    // the test does next.
    everyFrame = nullptr;
  }
  void expectScreen(const std::vector<std::string>& transcript) {
    std::vector<std::string> expected = screenOf(transcript), actual = screenRows();
    // EXPECT goes on after a mismatch, so one run reports each row that differs.
    for (int r = 0; r < ROWS; ++r) EXPECT_EQ(actual[static_cast<std::size_t>(r)], expected[static_cast<std::size_t>(r)]) << "row " << r;
  }
  // Each "OK" is green, each error red, each label white.
  void expectColours() {
    for (int r = 0; r < ROWS; ++r) {
      std::string line = row(r);
      if (line.ends_with("OK")) {
        // The last column of the line is the K of "OK", which works whatever the length of the
        // label before it.
        EXPECT_EQ(cell(static_cast<int>(line.size()) - 1, r).colour, GREEN) << line;
      }
      if (line.find("ERROR") != std::string::npos) {
        EXPECT_EQ(colour(r, "ERROR"), RED) << line;
      }
      if (line.starts_with("  ") && line.find('#') != std::string::npos) {
        EXPECT_EQ(colour(r, "#"), WHITE) << line;
      }
    }
  }
  // Rewrites zev.dat with one entry changed: a null data removes the entry, otherwise its contents
  // are replaced. A name that is not in the archive changes nothing and raises no failure. Call it
  // before the boot, which loads from that file.
  void replaceArchiveEntry(const std::string& name, const std::vector<uint8_t>* data) {
    std::vector<ArchiveSource> entries = test::archiveEntries("zev.dat");
    ASSERT_FALSE(entries.empty());
    std::erase_if(entries, [&](const ArchiveSource& e) { return e.name == name && !data; });
    for (auto& e : entries)
      if (e.name == name && data) e.data = *data;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(packArchive(entries, bytes), 0);
    test::writeBytes("zev.dat", bytes);
  }

  // 0 until the fatal prompt has been seen. A test that boots more than once with a fatal ending
  // must set it back itself.
  uint32_t fatalFrame = 0;
  // The 36 rows as they stood when the layers began to load; empty until then.
  std::vector<std::string> head;
  int deviceCountColour = -1;
  int ratioColour = -1;
};

TEST_F(BootTest, AGoodBootPrintsEveryLineOkAndLoadsEverything) {
  struct Case {
    uint16_t width, height;
    int joysticks;
    const char* video;
    const char* ratio;
    int ratioColour;
    int countColour;
  } cases[] = {
      {800, 600, 0, "800*600*8", "DOUBLE", YELLOW, RED},
      {640, 480, 2, "640*480*8", "SINGLE", GREEN, GREEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    restart();
    writeClearedBackupFile();
    headless::setJoystickCount(c.joysticks);
    startUp(displaySettings(c.width, c.height));
    // boot() fills head only while it is empty, so without this the second case would be compared
    // with the first one's screen.
    head.clear();
    boot();
    ASSERT_EQ(board.running, 1);
    EXPECT_EQ(fatalFrame, 0u);
    std::vector<std::string> t = goodTranscript(c.video, c.ratio, c.joysticks);
    // The first lines have scrolled away by the end; they were seen while the layers loaded.
    ASSERT_EQ(head.size(), 36u);
    // These nine lines are among the 19 that the final screen no longer shows.
    for (std::size_t r = 0; r < 9; ++r) EXPECT_EQ(head[r], t[r]) << "row " << r;
    EXPECT_EQ(ratioColour, c.ratioColour);
    EXPECT_EQ(deviceCountColour, c.countColour);
    expectScreen(t);
    expectColours();

    // The cursor is hidden and sits on the last row after the scrolling.
    EXPECT_EQ(board.console.y, 280);
    EXPECT_EQ(board.spriteLayers[0].sprites[0].flags, 0u);
    // What the boot leaves behind.
    for (int n = 0; n < LAYER_IMAGE_COUNT; ++n) EXPECT_NE(board.layerImages[n], nullptr) << n;
    // Indexed by font number; the loop starts at 1, so the first value is not compared. Font 5 is
    // the 24 high one, which the fatal cases damage as "24pt.pxl".
    const int sizes[8] = {8, 10, 12, 14, 18, 24, 32, 8};
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(board.fonts[n].glyphHeight, sizes[n]) << n;
    for (int n = 1; n <= 8; ++n) {
      // Tables 1 to 7 have 64 sprites and the font of their own number; table 8 has 256 and shares
      // font 4.
      EXPECT_EQ(board.spriteLayers[n].spriteCount, n < 8 ? 64u : 256u) << n;
      EXPECT_EQ(board.spriteLayers[n].font, &board.fonts[n < 8 ? n : 4]) << n;
    }
    EXPECT_EQ(board.soundEffects.soundCount, 16);
    // Slots 1 to 15 are filled except 13, matching the sounds that the transcript lists.
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(board.soundEffects.sounds[n] != nullptr, n != 13) << n;
    EXPECT_TRUE(board.music.musicOpen);
    EXPECT_NE(board.music.song, nullptr);
    EXPECT_EQ(musicCommand(musicHandle(board.music), MUSIC_IS_PLAYING, {}), 1);
    EXPECT_FALSE(gameData.stageMap.sections.empty());
    BackupData cleared{};
    clearBackupData(cleared);
    EXPECT_EQ(gameData.backupData, cleared);
    std::span<const uint8_t> demo = platform::findResource("DEMO_DATA");
    ASSERT_EQ(demo.size(), DEMO_RECORDING_SIZE);
    // The recording starts with the seed as four big-endian bytes; everything from offset 4 on is
    // the input that goes to the playback buffer.
    EXPECT_EQ(gameData.demoSeed, readBe32(demo.data()));
    EXPECT_TRUE(std::equal(demo.begin() + 4, demo.end(), board.input.playbackBuffer));
    // The first joystick is the one the game reads.
    EXPECT_EQ(board.input.selected, c.joysticks ? board.input.slots[1] : nullptr);
  }
}

TEST_F(BootTest, ItemsThatTheGameCanDoWithoutOnlyPrintTheirError) {
  BackupData stored{};
  clearBackupData(stored);
  // Makes the stored record differ from a cleared one, so that the check at the end can tell data
  // that was loaded from data that was cleared.
  stored.scoreRanking[0].score = 999999;
  struct Case {
    const char* name;
    std::function<void(BootTest&)> arrange;
    std::function<void(std::vector<std::string>&)> expect;
    bool backupCleared;
  } cases[] = {
      {"a missing sound entry",
       [](BootTest& t) { t.replaceArchiveEntry("s05.csf", nullptr); },
       [](auto& t) { failLine(t, "  SOUND #05... OK", {"    ERROR(-43)"}); }, false},
      {"a damaged sound file",
       [](BootTest& t) {
         std::vector<uint8_t> junk(100, 0x5A);
         t.replaceArchiveEntry("s0A.csf", &junk);
       },
       [](auto& t) { failLine(t, "  SOUND #0A... OK", {"    ERROR(-1)"}); }, false},
      {"no song file",
       [](BootTest&) { std::filesystem::remove("zev.ixm"); },
       [](auto& t) { failLine(t, "LOADING MUSIC... OK", {"ERROR(2)"}); }, false},
      {"a song file with a wrong signature",
       [](BootTest&) {
         std::vector<uint8_t> bytes = test::readBytes("zev.ixm");
         const uint8_t signature[] = {'Q', 'R', 'X', '3'};
         // The signature is searched for, not expected at a fixed offset. If it is missing, the
         // ASSERT leaves the lambda before the file is written.
         auto at = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
         ASSERT_NE(at, bytes.end());
         *at = 'X';
         test::writeBytes("zev.ixm", bytes);
       },
       [](auto& t) { failLine(t, "LOADING MUSIC... OK", {"ERROR(-208)"}); }, false},
      {"no backup file",
       [](BootTest& t) { std::filesystem::remove(t.backupFile()); },
       [](auto& t) { failLine(t, "CHECKING BACKUP DATA... OK", {"ERROR(2)", "BACKUP DATA CLEARED."}); }, true},
      {"a damaged backup file",
       [](BootTest& t) {
         std::vector<uint8_t> bytes = test::readBytes(t.backupFile());
         // Flips a single bit and keeps the length, so the boot has to notice it from the
         // contents. It reports -50, where the shortened file below gives -39.
         bytes[100] ^= 0x10;
         test::writeBytes(t.backupFile(), bytes);
       },
       [](auto& t) { failLine(t, "CHECKING BACKUP DATA... OK", {"ERROR(-50)", "BACKUP DATA CLEARED."}); }, true},
      {"a short backup file",
       [](BootTest& t) {
         std::vector<uint8_t> bytes = test::readBytes(t.backupFile());
         // 300 must stay below the real size of the file, since resize would otherwise pad it with
         // zeros instead of cutting it.
         bytes.resize(300);
         test::writeBytes(t.backupFile(), bytes);
       },
       [](auto& t) { failLine(t, "CHECKING BACKUP DATA... OK", {"ERROR(-39)", "BACKUP DATA CLEARED."}); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    writeBackupFile(stored);
    // Runs after the backup file is written, because some cases damage or delete that very file,
    // and before the boot reads anything.
    c.arrange(*this);
    startUp(displaySettings(640, 480));
    boot();
    EXPECT_EQ(board.running, 1);
    EXPECT_EQ(fatalFrame, 0u);
    std::vector<std::string> t = goodTranscript("640*480*8", "SINGLE", 0);
    // Errors of items in an indented list are indented by four blanks, the others start at the
    // left edge. The 2 is the system's "no such file" error, while the negative numbers are the
    // game's own.
    c.expect(t);
    expectScreen(t);
    expectColours();
    EXPECT_EQ(board.spriteLayers[0].sprites[0].flags, 0u);  // the boot went to its end
    BackupData cleared{};
    clearBackupData(cleared);
    EXPECT_EQ(gameData.backupData, c.backupCleared ? cleared : stored);
  }
}

TEST_F(BootTest, AMissingSoundStaysSilentAndStopsTheOthers) {
  replaceArchiveEntry("s05.csf", nullptr);
  startUp();
  boot();
  EXPECT_EQ(board.soundEffects.sounds[5], nullptr);
  playSoundEffect(board.soundEffects, 4, 1);
  // Shows that sound 4 really plays on channel 1, so the 0 below must come from asking for the
  // missing sound 5, although that was asked for on channel 2.
  EXPECT_EQ(channelPlaying(board.soundEffects, 1), 4);
  playSoundEffect(board.soundEffects, 5, 2);
  EXPECT_EQ(channelPlaying(board.soundEffects, 1), 0);
}

TEST_F(BootTest, WithMusicOffTheSongIsLoadedButDoesNotPlay) {
  Settings s = displaySettings(640, 480);
  // Clears every option bit, the one for music among them. The song is still expected to be
  // loaded, and only the playing is left out.
  s.options = 0;
  startUp(s);
  boot();
  EXPECT_NE(board.music.song, nullptr);
  EXPECT_EQ(musicCommand(musicHandle(board.music), MUSIC_IS_PLAYING, {}), 0);
}

TEST_F(BootTest, WhatTheGameCannotRunWithoutEndsInTheFatalEnding) {
  struct Case {
    const char* name;
    std::function<void(BootTest&)> arrange;
    const char* line;
    const char* error;
  } cases[] = {
      {"no stage map", [](BootTest&) { std::filesystem::remove("zev.map"); }, "LOADING MAP... OK", "ERROR(2)"},
      {"a stage map with a wrong signature",
       [](BootTest&) {
         std::vector<uint8_t> bytes = test::readBytes("zev.map");
         // XOR with 0xFF changes the byte whatever its value, so the signature cannot match by
         // chance.
         bytes[0] ^= 0xFF;
         test::writeBytes("zev.map", bytes);
       },
       "LOADING MAP... OK", "ERROR(-208)"},
      {"a stage map cut short",
       [](BootTest&) {
         std::vector<uint8_t> bytes = test::readBytes("zev.map");
         // The front half keeps its signature, so the error is the one for a short file, -39, and
         // not -208.
         bytes.resize(bytes.size() / 2);
         test::writeBytes("zev.map", bytes);
       },
       "LOADING MAP... OK", "ERROR(-39)"},
      {"a missing layer image", [](BootTest& t) { t.replaceArchiveEntry("l02.pxl", nullptr); }, "  LAYER #2... OK",
       "    ERROR(-43)"},
      {"a damaged font",
       [](BootTest& t) {
         std::vector<uint8_t> junk(40, 0x11);
         t.replaceArchiveEntry("24pt.pxl", &junk);
       },
       "  FONT #5... OK", "    ERROR(-208)"},
      {"no sound device", [](BootTest&) { headless::setSoundDeviceAvailable(false); }, "CHECKING SOUND... OK",
       "ERROR(-1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    writeClearedBackupFile();
    c.arrange(*this);
    startUp(displaySettings(640, 480));
    // boot() schedules Escape only while this is 0; with the value of the case before, nobody
    // would press it and the boot would keep waiting at the prompt.
    fatalFrame = 0;
    boot(100);
    ASSERT_NE(fatalFrame, 0u);
    // It waited for Escape, and Escape ended it.
    EXPECT_GE(board.frameCounter, fatalFrame + 100);
    EXPECT_EQ(board.running, 0);
    std::vector<std::string> t = goodTranscript("640*480*8", "SINGLE", 0);
    failFatally(t, c.line, c.error);
    expectScreen(t);
    // The rows are found by their text because they move with the case: "PRESS ESC" is on row 9
    // without a sound device and on row 35 when the map fails.
    for (int r = 0; r < ROWS; ++r) {
      const std::string line = row(r);
      if (line.find("***") != std::string::npos) {
        EXPECT_EQ(colour(r, "***"), RED);
      }
      if (line.find("UNABLE") != std::string::npos) {
        EXPECT_EQ(colour(r, "UNABLE"), RED);
      }
      if (line.find("PRESS ESC") != std::string::npos) {
        EXPECT_EQ(colour(r, "PRESS"), WHITE);
      }
    }
  }
}

TEST_F(BootTest, AQuitEndsTheBootAtOnceAndTheGameTopEndsTheProgram) {
  writeClearedBackupFile();
  std::vector<uint8_t> before = test::readBytes(backupFile());
  startUp(displaySettings(640, 480));
  // Escape in the middle of the pause after the base font line.
  pressAt(50, platform::KEY_ESCAPE);
  gameTop(board, gameData);
  EXPECT_EQ(board.running, 0);
  // Escape at frame 50 has to take effect within a few frames, before the sound check prints its
  // line on row 3 or opens the device.
  EXPECT_LT(board.frameCounter, 56u);
  EXPECT_EQ(row(2), "8*8 BASE FONT OK");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(board.soundEffects.device, nullptr);
  // The loop never ran, so nothing was saved.
  EXPECT_EQ(test::readBytes(backupFile()), before);
}

TEST(DemoRecording, TheSeedAndTheFramesAreSplitFromTheRecording) {
  std::vector<uint8_t> recording(DEMO_RECORDING_SIZE + 10);
  // The bytes run 1, 8, 15, 22, which read as a big-endian seed give 0x01080F16. Later values wrap
  // at 256: byte 37 is 260, stored as 4.
  for (std::size_t i = 0; i < recording.size(); ++i) recording[i] = static_cast<uint8_t>(i * 7 + 1);
  struct Case {
    const char* name;
    std::span<const uint8_t> bytes;
    int32_t status;
  } cases[] = {
      {"none", {}, -43},
      {"one byte short", std::span<const uint8_t>(recording.data(), DEMO_RECORDING_SIZE - 1), -50},
      {"exact", std::span<const uint8_t>(recording.data(), DEMO_RECORDING_SIZE), 0},
      {"longer", recording, 0},
  };
  for (const auto& c : cases) {
    // Both outputs start with known values, so a refused recording can be shown to leave them
    // alone. An empty one gives -43 and a short one -50, while bytes beyond the expected size are
    // ignored.
    uint32_t seed = 12345;
    uint8_t frames[PLAYBACK_FRAMES] = {};
    EXPECT_EQ(loadDemoRecording(c.bytes, seed, frames), c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(seed, 0x01080F16u) << c.name;
      EXPECT_TRUE(std::equal(frames, frames + PLAYBACK_FRAMES, recording.begin() + 4)) << c.name;
    } else {
      EXPECT_EQ(seed, 12345u) << c.name;
      EXPECT_EQ(frames[0], 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace zev
