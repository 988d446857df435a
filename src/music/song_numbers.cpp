// Variable-length numbers of the song file: seven bits a byte, most significant group first,
// bit 7 set on every byte but the last.
#include "music/song.h"

namespace zev {

namespace {
constexpr int MAX_NUMBER_BYTES = 5;
}

bool readUnsignedNumber(std::span<const uint8_t> data, std::size_t& at, uint32_t& value) {
  uint32_t v = 0;
  for (int i = 0; i < MAX_NUMBER_BYTES; ++i) {
    if (at >= data.size()) return false;
    uint8_t b = data[at++];
    v = (v << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) {
      value = v;
      return true;
    }
  }
  return false;
}

bool readSignedNumber(std::span<const uint8_t> data, std::size_t& at, int32_t& value) {
  if (at >= data.size()) return false;
  uint8_t b = data[at++];
  // The first byte carries a sign bit worth -64 and six value bits.
  int64_t v = static_cast<int64_t>(b & 0x3F) - ((b & 0x40) ? 64 : 0);
  for (int i = 1; (b & 0x80) != 0; ++i) {
    if (i >= MAX_NUMBER_BYTES || at >= data.size()) return false;
    b = data[at++];
    v = v * 128 + (b & 0x7F);
  }
  value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

}  // namespace zev
