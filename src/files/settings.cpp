/*
 * Converts the settings between a struct and a fixed-size big-endian byte image, and moves that
 * image to and from disk. Loading sets the defaults first and decodes over them only after a full
 * read; saving encodes everything and replaces the file whole. Encoder and decoder must agree on
 * each offset.
 */
#include "files/settings.h"

#include <cstring>

#include "common/endian.h"
#include "common/status.h"
#include "files/file_layer.h"

namespace zev {

Settings defaultSettings() {
  Settings s{};
  s.magic = {'Z', 'I', 'N', 'I'};
  // Leaves out the first 8 bytes, the magic and this field itself: 288 - 8 = 280.
  s.recordSize = SETTINGS_FILE_SIZE - 8;
  s.syncMethod = -1;
  s.gamma10 = 14;
  s.options = OPTION_MUSIC;
  return s;
}

void encodeSettings(const Settings& s, uint8_t out[SETTINGS_FILE_SIZE]) {
  // saveSettings passes an uninitialised buffer, so bytes that no field fills must be cleared
  // here.
  std::memset(out, 0, SETTINGS_FILE_SIZE);
  std::memcpy(out, s.magic.data(), 4);
  writeBe32(out + 4, s.recordSize);
  writeBe32(out + 8, s.reserved0);
  writeBe16(out + 12, s.displayWidth);
  writeBe16(out + 14, s.displayHeight);
  out[16] = s.rotated;
  out[17] = s.displayFlags;
  out[18] = static_cast<uint8_t>(s.syncMethod);
  out[19] = s.gamma10;
  writeBe16(out + 20, s.reserved1);
  writeBe16(out + 22, s.options);
  std::memcpy(out + 24, s.reserved2.data(), 8);
  // Offsets 32 to 287 stay zero.
}

Settings decodeSettings(const uint8_t in[SETTINGS_FILE_SIZE]) {
  Settings s{};
  std::memcpy(s.magic.data(), in, 4);
  s.recordSize = readBe32(in + 4);
  s.reserved0 = readBe32(in + 8);
  s.displayWidth = readBe16(in + 12);
  s.displayHeight = readBe16(in + 14);
  s.rotated = in[16];
  s.displayFlags = in[17];
  // The cast restores the sign: -1 is stored as 0xFF and would otherwise read as 255.
  s.syncMethod = static_cast<int8_t>(in[18]);
  s.gamma10 = in[19];
  s.reserved1 = readBe16(in + 20);
  s.options = readBe16(in + 22);
  std::memcpy(s.reserved2.data(), in + 24, 8);
  std::memcpy(s.reserved3.data(), in + 32, 256);
  return s;
}

int32_t loadSettings(const std::string& path, Settings& settings) {
  // Done before the open, so a missing or short file leaves the defaults beside the error status.
  settings = defaultSettings();
  FileHandle file = fileOpen(path.c_str(), FILE_READ);
  if (file == INVALID_FILE) return file.status;
  uint8_t bytes[SETTINGS_FILE_SIZE];
  int32_t status = STATUS_OK;
  if (fileRead(file, SETTINGS_FILE_SIZE, bytes) < SETTINGS_FILE_SIZE) {
    status = STATUS_READ_FAILED;
  } else {
    settings = decodeSettings(bytes);
  }
  fileClose(file);
  return status;
}

int32_t saveSettings(const std::string& path, const Settings& settings) {
  uint8_t bytes[SETTINGS_FILE_SIZE];
  encodeSettings(settings, bytes);
  return replaceFileContents(path, bytes);
}

}  // namespace zev
