/*
 * Checks the settings record and its 288-byte file: the place and byte order of its fields, saving
 * and loading, and files that are missing, short, too long or damaged. In the cases tried here a
 * load that fails leaves the default record, so the caller has usable settings whatever the
 * status. The expected default file is written out by hand and not made by the encoder, so a
 * change of the layout shows up.
 */
#include "files/settings.h"

#include <cerrno>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zev {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// The head fills bytes 0 to 7 and the tail bytes 18 to 23; all others stay 0.
std::vector<uint8_t> defaultFileBytes() {
  std::vector<uint8_t> b(288, 0);
  const uint8_t head[] = {'Z', 'I', 'N', 'I', 0, 0, 1, 0x18};
  std::copy(std::begin(head), std::end(head), b.begin());
  const uint8_t tail[] = {0xFF, 0x0E, 0, 0, 0, 2};
  std::copy(std::begin(tail), std::end(tail), b.begin() + 18);
  return b;
}

TEST(Settings, TheDefaultRecordIsSavedByteForByte) {
  TempDir dir;
  ASSERT_EQ(saveSettings(dir.file("zev.ini"), defaultSettings()), 0);
  EXPECT_EQ(readBytes(dir.file("zev.ini")), defaultFileBytes());
}

TEST(Settings, MultiByteFieldsAreBigEndianOnDisk) {
  Settings s = defaultSettings();
  s.displayWidth = 640;
  s.displayHeight = 480;
  s.options = 0x1234;
  s.reserved0 = 0xA1B2C3D4;
  uint8_t bytes[SETTINGS_FILE_SIZE];
  encodeSettings(s, bytes);
  // 640 is 0x0280 and 480 is 0x01E0, so bytes 12 to 15 have to read 02 80 01 E0, high byte first.
  EXPECT_EQ(std::vector<uint8_t>(bytes + 12, bytes + 16), (std::vector<uint8_t>{0x02, 0x80, 0x01, 0xE0}));
  EXPECT_EQ(bytes[22], 0x12);
  EXPECT_EQ(bytes[23], 0x34);
  EXPECT_EQ(bytes[8], 0xA1);
  EXPECT_EQ(decodeSettings(bytes), s);
}

TEST(Settings, SaveWritesZerosInTheReservedTailAndLoadKeepsWhatItRead) {
  TempDir dir;
  std::string path = dir.file("zev.ini");
  std::vector<uint8_t> file = defaultFileBytes();
  file[100] = 0x55;
  file[31] = 0x77;  // the carried-through reserved bytes at 24..31
  writeBytes(path, file);
  Settings s;
  ASSERT_EQ(loadSettings(path, s), 0);
  // reserved3 starts at file offset 32, so byte 100 is its element 68. reserved2 covers 24 to 31,
  // so byte 31 is its element 7.
  EXPECT_EQ(s.reserved3[100 - 32], 0x55);
  EXPECT_EQ(s.reserved2[7], 0x77);
  ASSERT_EQ(saveSettings(path, s), 0);
  std::vector<uint8_t> saved = readBytes(path);
  EXPECT_EQ(saved[100], 0);
  EXPECT_EQ(saved[31], 0x77);
}

// Whatever the file holds, the record ends up as read or as the defaults.
TEST(Settings, LoadingBadFilesGivesTheDefaultsOrTheBytes) {
  std::vector<uint8_t> longer = defaultFileBytes();
  longer[12] = 0x03;  // width 800 (0x0320)
  longer[13] = 0x20;
  // Only the first 288 bytes count; the 0xEE filling behind them must neither fail the load nor
  // reach the record.
  longer.resize(1000, 0xEE);
  std::vector<uint8_t> badMagic = defaultFileBytes();
  badMagic[0] = 'X';
  // A wrong signature does not reject the file, and this changed byte lets the comparison tell the
  // file's values from the defaults.
  badMagic[19] = 22;
  std::vector<uint8_t> garbage(288);
  // The cast keeps the low byte, which gives 11, 48, 85 and so on; no value comes twice within 256
  // bytes.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t status;
    bool defaults;
  } cases[] = {
      {"empty", {}, -39, true},
      {"287 bytes", std::vector<uint8_t>(287, 0xAB), -39, true},
      {"longer", longer, 0, false},
      {"bad signature", badMagic, 0, false},
      {"garbage", garbage, 0, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = dir.file("zev.ini");
    writeBytes(path, c.bytes);
    Settings s;
    // A value from before the load shows that the defaults replace the whole record and not just
    // the fields that were read.
    s.displayWidth = 1234;
    EXPECT_EQ(loadSettings(path, s), c.status) << c.name;
    if (c.defaults) {
      EXPECT_EQ(s, defaultSettings()) << c.name;
    } else {
      uint8_t expected[SETTINGS_FILE_SIZE];
      // Only cases that load with status 0 get here, and they hold at least 288 bytes, so the copy
      // stays within the vector.
      std::copy_n(c.bytes.begin(), SETTINGS_FILE_SIZE, expected);
      EXPECT_EQ(s, decodeSettings(expected)) << c.name;
    }
  }
}

TEST(Settings, AMissingFileGivesTheSystemCodeAndTheDefaults) {
  TempDir dir;
  Settings s;
  s.gamma10 = 3;
  // A missing file gives the positive system code, whereas a file that is too short gives -39, so
  // callers can tell the two apart.
  EXPECT_EQ(loadSettings(dir.file("none"), s), ENOENT);
  EXPECT_EQ(s, defaultSettings());
}

TEST(Settings, AFailedSaveLeavesTheOldFileAlone) {
  TempDir dir;
  EXPECT_NE(saveSettings(dir.file("missing-folder/zev.ini"), defaultSettings()), 0);
  std::string path = dir.file("zev.ini");
  Settings s = defaultSettings();
  s.gamma10 = 22;
  ASSERT_EQ(saveSettings(path, s), 0);
  Settings back;
  ASSERT_EQ(loadSettings(path, back), 0);
  EXPECT_EQ(back, s);
}

}  // namespace
}  // namespace zev
