#pragma once
// WAV files for the content tools: plain PCM, 8-bit unsigned or 16-bit signed, any channel count
// up to 255 and any rate up to 65535 Hz (what a sound file can carry).

#include <cstdint>
#include <span>
#include <vector>

#include "sfx/sound_encoder.h"

namespace zev {

// Reads a RIFF/WAVE file (format 1, or the extensible format with the PCM sub-format). Chunks it
// does not need are skipped. Returns 0; STATUS_BAD_FORMAT when it is not a WAV file or not plain
// 8/16-bit PCM; STATUS_BAD_PARAMETER for impossible format values; STATUS_READ_FAILED when the file
// ends inside a chunk it needs.
int32_t parseWav(std::span<const uint8_t> bytes, PcmAudio& out);

// A WAV file of the audio: 8-bit when audio.bits is 8 (samples taken from their top byte), else
// 16-bit, with the header of common/wav_writer.h.
std::vector<uint8_t> wavBytes(const PcmAudio& audio);

}  // namespace zev
