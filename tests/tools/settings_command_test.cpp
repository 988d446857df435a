/*
 * Writes settings files and checks how the dump command prints them. One file is made by
 * saveSettings from known fields; the others are raw bytes, so that content and lengths a normal
 * save would not produce can be tried. The dump is expected to show odd values as they are and to
 * fail when the file is too short or missing.
 */
#include <gtest/gtest.h>

#include "files/settings.h"
#include "support/temp_dir.h"
#include "tools/command_runner.h"

namespace zev {
namespace {

using test::runCommand;

TEST(SettingsCommandTest, DumpsEveryField) {
  test::TempDir folder;
  std::string path = folder.file("zev.ini");
  Settings s = defaultSettings();
  s.displayWidth = 640;
  s.displayHeight = 480;
  s.rotated = 1;
  // 0x80 has no name in the printed list. It must still appear in the hexadecimal value, 0x82,
  // beside the named scan line bit.
  s.displayFlags = DISPLAY_SCAN_LINES | 0x80;
  s.syncMethod = 2;
  s.gamma10 = 22;
  s.reserved0 = 7;
  s.reserved1 = 9;
  s.options = OPTION_SHOW_FPS;
  // The last byte of the array is set, so a dump that stops early or prints in another order is
  // noticed.
  s.reserved2[7] = 0xAB;
  ASSERT_EQ(saveSettings(path, s), 0);
  auto result = runCommand(data::settingsCommand, {"dump", path});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "magic          \"ZINI\"\n"
            "recordSize     280\n"
            "reserved0      7\n"
            "displayWidth   640\n"
            "displayHeight  480\n"
            "rotated        1 (portrait)\n"
            "displayFlags   0x82 (stretch no, scan lines yes, windowed no)\n"
            "syncMethod     2 (vertical blank start)\n"
            "gamma10        22 (gamma 2.2)\n"
            "reserved1      9\n"
            "options        0x0001 (FPS counter yes, music no)\n"
            "reserved2      00 00 00 00 00 00 00 AB\n"
            "reserved3      256 bytes, all zero\n");
}

TEST(SettingsCommandTest, OddContentIsShownAsIs) {
  test::TempDir folder;
  std::string path = folder.file("zev.ini");
  // Longer than the 288 bytes the command needs, so this also shows that extra bytes at the end
  // don't make it fail.
  std::vector<uint8_t> bytes(300, 0);
  bytes[0] = 'Z';
  bytes[1] = 0x01;
  bytes[2] = '"';
  bytes[18] = 0xF0;  // syncMethod -16
  // The reserved area starts at offset 32, so byte 40 is the ninth value on the line labelled 32,
  // after eight zeros.
  bytes[40] = 0x5A;  // in the area that is never read back
  test::writeBytes(path, bytes);
  auto result = runCommand(data::settingsCommand, {"dump", path});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The lines are searched for one by one, so fields that are not listed here are left unchecked.
  for (const char* line : {"magic          \"Z\\x01\\x22\\x00\"\n", "displayHeight  0 (automatic mode)\n",
                           "syncMethod     -16 (automatic (any negative value))\n",
                           "gamma10        0 (gamma 0.0, no correction)\n",
                           "reserved3      256 bytes, 1 not zero (ignored when read):\n",
                           "   32: 00 00 00 00 00 00 00 00 5A 00"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin\n" << result.out;
  }
}

TEST(SettingsCommandTest, ShortOrMissingFilesFail) {
  test::TempDir folder;
  std::string path = folder.file("zev.ini");
  // One byte less than the 288 required, the longest file that must still be refused.
  test::writeBytes(path, std::vector<uint8_t>(287, 0));
  auto shortFile = runCommand(data::settingsCommand, {"dump", path});
  EXPECT_EQ(shortFile.exitCode, 1);
  EXPECT_NE(shortFile.err.find("shorter than 288 bytes"), std::string::npos) << shortFile.err;
  auto missing = runCommand(data::settingsCommand, {"dump", folder.file("none.ini")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
  EXPECT_EQ(runCommand(data::settingsCommand, {}).exitCode, 2);
}

}  // namespace
}  // namespace zev
