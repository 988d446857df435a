// The stage map loader over arbitrary bytes. Any input must give a status, never a read or write
// outside a buffer; a map that loads must also be safe to walk.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/status.h"
#include "game/stage_map_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zev::StageMap map;
  int32_t status = zev::decodeStageMap(std::span(data, size), map);
  if (status != zev::STATUS_OK) return 0;
  if (map.sections.empty() || map.sequence.empty()) __builtin_trap();
  unsigned sum = 0;
  for (int16_t entry : map.sequence) {
    const zev::MapSection* section = zev::findMapSection(map, entry);
    if (section == nullptr) __builtin_trap();
    for (int32_t row = 0; row < section->height && row < 64; ++row)
      for (int32_t column = 0; column < zev::MAP_COLUMNS; ++column) sum += zev::sectionCell(*section, row, column);
  }
  return static_cast<int>(sum & 0);
}
