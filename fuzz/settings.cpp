// The settings file reader on arbitrary files: a short file gives the defaults and -39, anything
// else the record of its first 288 bytes, which writes back as those bytes with the reserved
// area cleared.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/status.h"
#include "files/settings.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !zev::fuzz::writeScratch(data, size)) return 0;
  zev::Settings settings;
  const int32_t status = zev::loadSettings(zev::fuzz::scratchFile(), settings);
  if (size < zev::SETTINGS_FILE_SIZE) {
    if (status != zev::STATUS_READ_FAILED || !(settings == zev::defaultSettings())) __builtin_trap();
    return 0;
  }
  if (status != zev::STATUS_OK) __builtin_trap();
  uint8_t again[zev::SETTINGS_FILE_SIZE];
  zev::encodeSettings(settings, again);
  constexpr size_t INTERPRETED = 32;  // the reserved area after it is written as zeros
  if (std::memcmp(again, data, INTERPRETED) != 0) __builtin_trap();
  for (size_t i = INTERPRETED; i < sizeof again; ++i)
    if (again[i] != 0) __builtin_trap();
  return 0;
}
