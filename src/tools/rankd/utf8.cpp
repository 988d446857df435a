/*
 * Decodes one UTF-8 sequence per call: the lead byte fixes the length, then each continuation byte
 * adds six bits. The caller must pass an `at` below text.size(), since the lead byte is read
 * before any length check.
 */
#include "tools/rankd/utf8.h"

namespace zev::rankd {

int32_t nextCodePoint(std::string_view text, size_t& at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  int length;
  int32_t value;
  int32_t lowest;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return -1;
  }
  if (text.size() - at < static_cast<size_t>(length)) return -1;
  for (int i = 1; i < length; ++i) {
    uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return -1;
    value = (value << 6) | (next & 0x3F);
  }
  // C0 80 decodes to 0, under the two-byte minimum 0x80, so it is refused as overlong.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  at += length;
  return value;
}

}  // namespace zev::rankd
