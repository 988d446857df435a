// The WAV reader of the content tools on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sfx/wav_file.h"

// Audio that parses must also survive being written and parsed again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zev::PcmAudio audio;
  if (zev::parseWav(std::span<const uint8_t>(data, size), audio) == 0) {
    // Testing for 0 channels first keeps the remainder from dividing by zero.
    if (audio.channels == 0 || audio.samples.size() % audio.channels != 0) __builtin_trap();
    zev::PcmAudio again;
    // Audio without samples is left out of the round trip.
    if (!audio.samples.empty() && (zev::parseWav(zev::wavBytes(audio), again) != 0 || again.samples != audio.samples))
      __builtin_trap();
  }
  return 0;
}
