#pragma once
// Byte helpers for writing song files: big-endian words and tagged chunks (a 4-byte tag, a
// 4-byte length, the payload). Shared by the song writer and the mixer benchmark.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zev::data {

using SongBytes = std::vector<uint8_t>;

inline void appendBe32(SongBytes& out, uint32_t v) {
  for (int32_t shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void appendChunk(SongBytes& out, const char* id, const SongBytes& payload) {
  out.insert(out.end(), id, id + 4);
  appendBe32(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}

inline SongBytes wordsOf(std::initializer_list<int64_t> values) {
  SongBytes out;
  for (int64_t v : values) appendBe32(out, static_cast<uint32_t>(v));
  return out;
}

}  // namespace zev::data
