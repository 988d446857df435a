#pragma once
// The one WAV writer of the project: plain PCM in a RIFF/WAVE file, 44 bytes of header and the
// samples little-endian. Sound-effect exports, song renders and the headless audio capture all
// write through it; reading lives with the sound tools (sfx/wav_file.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/endian.h"

namespace zev {

constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr uint16_t WAV_FORMAT_PCM = 1;
// A RIFF file counts its bytes in 32 bits.
constexpr uint64_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFull - WAV_HEADER_BYTES;

// The header of a file whose data chunk holds dataBytes bytes of samples of `bits` bits. An odd
// data chunk is followed by one pad byte, which the RIFF size counts.
inline void writeWavHeader(uint8_t* h, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes) {
  const uint32_t frameBytes = uint32_t{channels} * (bits / 8u);
  std::memcpy(h, "RIFF", 4);
  writeLe32(h + 4, 36 + dataBytes + (dataBytes & 1));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  writeLe32(h + 16, 16);
  writeLe16(h + 20, WAV_FORMAT_PCM);
  writeLe16(h + 22, channels);
  writeLe32(h + 24, rate);
  writeLe32(h + 28, rate * frameBytes);
  writeLe16(h + 32, static_cast<uint16_t>(frameBytes));
  writeLe16(h + 34, bits);
  std::memcpy(h + 36, "data", 4);
  writeLe32(h + 40, dataBytes);
}

// 16-bit samples as the data chunk's bytes: out holds 2 * samples.size() bytes.
inline void writeWavSamples16(uint8_t* out, std::span<const int16_t> samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) writeLe16(out + 2 * i, static_cast<uint16_t>(samples[i]));
}

// A whole file of 16-bit samples, interleaved by channel.
inline std::vector<uint8_t> wavFile16(std::span<const int16_t> samples, uint16_t channels, uint32_t rate) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> file(WAV_HEADER_BYTES + dataBytes);
  writeWavHeader(file.data(), channels, rate, 16, dataBytes);
  writeWavSamples16(file.data() + WAV_HEADER_BYTES, samples);
  return file;
}

}  // namespace zev
