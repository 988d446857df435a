#pragma once
// The settings file "zev.ini": one record of 288 bytes, multi-byte fields big-endian on disk.
// zevsetup writes it, the game reads it once at start-up.

#include <array>
#include <cstdint>
#include <string>

namespace zev {

constexpr uint32_t SETTINGS_FILE_SIZE = 288;

constexpr uint8_t DISPLAY_STRETCH = 0x1;
constexpr uint8_t DISPLAY_SCAN_LINES = 0x2;
constexpr uint8_t DISPLAY_WINDOWED = 0x4;
constexpr uint16_t OPTION_SHOW_FPS = 0x1;
constexpr uint16_t OPTION_MUSIC = 0x2;

struct Settings {
  std::array<char, 4> magic;
  uint32_t recordSize;
  uint32_t reserved0;
  uint16_t displayWidth;   // 0: automatic
  uint16_t displayHeight;
  uint8_t rotated;
  uint8_t displayFlags;    // DISPLAY_*, other bits carried through
  int8_t syncMethod;       // -1 automatic, 0 none, 1 frame clock, 2 VBL start, 3 VBL end
  uint8_t gamma10;         // gamma times ten
  uint16_t reserved1;
  uint16_t options;        // OPTION_*, other bits carried through
  std::array<uint8_t, 8> reserved2;
  std::array<uint8_t, 256> reserved3;  // written as zeros, not interpreted when read

  bool operator==(const Settings&) const = default;
};

Settings defaultSettings();

void encodeSettings(const Settings& settings, uint8_t out[SETTINGS_FILE_SIZE]);
Settings decodeSettings(const uint8_t in[SETTINGS_FILE_SIZE]);

// Always leaves the record as read or as the defaults. Returns 0, the open's status (the system's
// error number, e.g. ENOENT) or -39 for a file shorter than 288 bytes. Longer files are accepted.
int32_t loadSettings(const std::string& path, Settings& settings);

// Writes the record (reserved area cleared) through a temporary file and a rename, so a failed
// save never costs the settings already on disk. 0, a system error number, or -1.
int32_t saveSettings(const std::string& path, const Settings& settings);

}  // namespace zev
