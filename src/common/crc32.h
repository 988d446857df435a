#pragma once
// CRC-32 as zlib and PNG compute it: the polynomial 0xEDB88320, reflected, initial and final
// value 0xFFFFFFFF. Table-driven, since the rules identity sums the data files whole.

#include <array>
#include <cstdint>
#include <span>

namespace zev {

namespace crc_detail {
constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[n] = c;
  }
  return table;
}
inline constexpr std::array<uint32_t, 256> TABLE = makeTable();
}  // namespace crc_detail

// Continues the CRC of earlier bytes (0 for none) over more bytes.
inline uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> bytes) {
  crc = ~crc;
  for (uint8_t b : bytes) crc = crc_detail::TABLE[(crc ^ b) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

inline uint32_t crc32(std::span<const uint8_t> bytes) { return crc32Update(0, bytes); }

}  // namespace zev
