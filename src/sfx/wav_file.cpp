/*
 * Converts between WAV bytes and the PcmAudio that the sound encoder takes. parseWav walks the
 * chunks until it meets the sample data, which must come after a format chunk, and skips chunks it
 * does not know. wavBytes goes the other way and uses the same 8-bit scaling, so parsed samples
 * return to their original byte values.
 */
#include "sfx/wav_file.h"

#include <cstring>
#include <new>

#include "common/endian.h"
#include "common/status.h"
#include "common/wav_writer.h"
#include "sfx/sound_file.h"

namespace zev {
namespace {

bool tagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

}  // namespace

int32_t parseWav(std::span<const uint8_t> bytes, PcmAudio& out) {
  out = PcmAudio{};
  // Too few bytes for the RIFF header count as a truncated file, unless four are there and already
  // show another tag.
  if (bytes.size() < 12) return bytes.size() >= 4 && !tagIs(bytes.data(), "RIFF") ? STATUS_BAD_FORMAT : STATUS_READ_FAILED;
  if (!tagIs(bytes.data(), "RIFF") || !tagIs(bytes.data() + 8, "WAVE")) return STATUS_BAD_FORMAT;
  bool haveFormat = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  std::size_t at = 12;
  while (true) {
    // at never passes the end, so the subtraction cannot wrap: it starts at 12 with at least 12
    // bytes present, and later values are checked below.
    if (bytes.size() - at < 8) return STATUS_READ_FAILED;
    const uint8_t* chunk = bytes.data() + at;
    const uint32_t size = readLe32(chunk + 4);
    const std::size_t body = at + 8;
    if (tagIs(chunk, "fmt ")) {
      if (size < 16 || bytes.size() - body < 16) return STATUS_READ_FAILED;
      const uint8_t* f = bytes.data() + body;
      uint16_t format = readLe16(f);
      channels = readLe16(f + 2);
      rate = readLe32(f + 4);
      bits = readLe16(f + 14);
      if (format == FORMAT_EXTENSIBLE) {
        // The sub-format's first two bytes name the real format.
        if (size < 40 || bytes.size() - body < 40) return STATUS_READ_FAILED;
        format = readLe16(f + 24);
      }
      if (format != WAV_FORMAT_PCM || (bits != 8 && bits != 16)) return STATUS_BAD_FORMAT;
      if (channels == 0 || channels > MAX_SOUND_CHANNELS || rate == 0 || rate > 0xFFFF) return STATUS_BAD_PARAMETER;
      haveFormat = true;
    } else if (tagIs(chunk, "data")) {
      if (!haveFormat) return STATUS_BAD_FORMAT;
      const std::size_t frameBytes = std::size_t{bits} / 8 * channels;
      // A data size past the end is cut to what is there, as players do with unfinished files.
      std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
      // Drops an incomplete last frame: 10 bytes at 4 per frame give 2 frames. No frames at all
      // still counts as success, with empty samples.
      std::size_t frames = available / frameBytes;
      // Measures the size after widening to 16 bits, so 8-bit data counts double.
      if (frames * frameBytes * (16 / bits) > MAX_SOUND_BYTES) return STATUS_NO_MEMORY;
      try {
        out.samples.resize(frames * channels);
      } catch (const std::bad_alloc&) {
        return STATUS_NO_MEMORY;
      }
      const uint8_t* d = bytes.data() + body;
      for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = bits == 8 ? static_cast<int16_t>((int32_t{d[i]} - 128) * 256)
                                   : static_cast<int16_t>(readLe16(d + 2 * i));
      out.rate = rate;
      out.channels = channels;
      out.bits = bits;
      return STATUS_OK;
    }
    // Chunks are padded to an even length.
    const uint64_t next = uint64_t{body} + size + (size & 1);
    // The 64-bit sum cannot wrap on a huge chunk size. Reaching the end here means no data chunk
    // was found.
    if (next >= bytes.size()) return STATUS_READ_FAILED;
    at = static_cast<std::size_t>(next);
  }
}

// The 8-bit path pads odd data with a zero byte but passes the unpadded length to the header. A
// sample of 18432 becomes 72 + 128 = 200.
std::vector<uint8_t> wavBytes(const PcmAudio& audio) {
  const bool eight = audio.bits == 8;
  if (!eight) return wavFile16(audio.samples, audio.channels, audio.rate);
  const auto dataBytes = static_cast<uint32_t>(audio.samples.size());
  std::vector<uint8_t> w(WAV_HEADER_BYTES + dataBytes + (dataBytes & 1), 0);
  writeWavHeader(w.data(), audio.channels, audio.rate, 8, dataBytes);
  uint8_t* d = w.data() + WAV_HEADER_BYTES;
  for (std::size_t i = 0; i < audio.samples.size(); ++i) d[i] = static_cast<uint8_t>((audio.samples[i] >> 8) + 128);
  return w;
}

}  // namespace zev
