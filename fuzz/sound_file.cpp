// The sound file reader on arbitrary bytes, from memory and through the effect loader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sfx/sound_effects.h"
#include "sfx/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  zev::Sound sound;
  zev::SoundSource source;
  source.bytes = bytes;
  if (zev::readSound(source, sound) == 0) {
    // A decoded sound is exactly as large as its header says.
    if (sound.samples.size() != sound.byteSize) __builtin_trap();
  }
  // Decoding in pieces must never step outside the buffer given.
  zev::SoundReader reader;
  source.offset = 0;
  if (zev::openSoundReader(reader, source) == 0) {
    std::vector<uint8_t> piece(std::size_t{reader.header.bits} / 8 * reader.header.channels * 7);
    uint32_t decoded = 0;
    for (uint32_t left = reader.header.frames; left > 0;) {
      uint32_t n = left < 7 ? left : 7;
      if (zev::readSoundFrames(reader, piece, n, decoded) != 0) break;
      left -= n;
    }
    zev::closeSoundReader(reader);
  }
  return 0;
}
