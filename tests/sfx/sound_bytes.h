/*
 * Builds complete sound files in memory as byte vectors, so the reader can be checked against data
 * laid down by hand. Each builder starts from the shared header and appends big-endian samples or
 * raw block bytes. The PCM builders derive the frame count from the samples, while the block
 * builder takes it from the caller, so a test can ask for fewer frames than its blocks hold.
 */
#pragma once
// Sound files written byte by byte for the tests, independent of the encoder.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "common/endian.h"
#include "sfx/sound_file.h"

namespace zev::test {

inline std::vector<uint8_t> soundHeader(uint32_t encoding, uint16_t bits, uint16_t channels, uint32_t frames,
                                        uint32_t rateHz = 44100, uint32_t signature = SOUND_SIGNATURE) {
  // Offset 4 and the bytes from 32 on stay zero here; blockFile fills in the size at offset 4, the
  // PCM builders leave it 0.
  std::vector<uint8_t> h(SOUND_HEADER_BYTES, 0);
  writeBe32(h.data(), signature);
  writeBe32(h.data() + 8, encoding);
  // The rate sits in the upper 16 bits, so a value above 65535 would lose its top bits.
  writeBe32(h.data() + 12, rateHz << 16);
  writeBe16(h.data() + 16, bits);
  writeBe16(h.data() + 18, channels);
  writeBe32(h.data() + 20, frames);
  writeBe32(h.data() + 24, 0x11223344);
  writeBe32(h.data() + 28, 0x55667788);
  return h;
}

inline void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}

inline void appendBe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A block file: header, block length, then the raw block bytes as given.
inline std::vector<uint8_t> blockFile(uint32_t encoding, uint16_t channels, uint32_t frames, uint16_t blockFrames,
                                      std::initializer_list<uint8_t> blocks) {
  std::vector<uint8_t> f = soundHeader(encoding, 16, channels, frames);
  appendBe16(f, blockFrames);
  append(f, blocks);
  // Written last because the size is known only once the blocks are in. It counts the bytes after
  // this field: a 57-byte file stores 49.
  writeBe32(f.data() + 4, static_cast<uint32_t>(f.size() - 8));
  return f;
}

// 16-bit PCM in big-endian order, mono or interleaved.
inline std::vector<uint8_t> pcm16File(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rateHz = 44100) {
  std::vector<uint8_t> f = soundHeader(ENCODING_PCM, 16, channels, static_cast<uint32_t>(samples.size() / channels), rateHz);
  for (int16_t s : samples) appendBe16(f, static_cast<uint16_t>(s));
  return f;
}

inline std::vector<uint8_t> pcm8File(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t rateHz = 44100) {
  std::vector<uint8_t> f = soundHeader(ENCODING_PCM, 8, channels, static_cast<uint32_t>(samples.size() / channels), rateHz);
  f.insert(f.end(), samples.begin(), samples.end());
  return f;
}

inline std::vector<int16_t> samples16(const Sound& s) {
  std::vector<int16_t> out(s.samples.size() / 2);
  // Copies in host byte order, so this suits 16-bit sounds.
  std::memcpy(out.data(), s.samples.data(), out.size() * 2);
  return out;
}

}  // namespace zev::test
