// The backup data reader on arbitrary file contents.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "game/backup_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zev::BackupData backup{};
  int items = -1;
  int32_t status = zev::decodeBackupData(std::span<const uint8_t>(data, size), backup, &items);
  if (items < 0 || items > 35) std::abort();
  if (status == 0) {
    // Only the file the game itself would write passes the check, byte for byte.
    std::array<uint8_t, zev::BACKUP_FILE_SIZE> again;
    zev::encodeBackupData(backup, again);
    if (size < again.size() || std::memcmp(again.data(), data, again.size()) != 0) std::abort();
  } else if (status != -39 && status != -50) {
    std::abort();
  }
  return 0;
}
