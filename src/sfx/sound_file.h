#pragma once
// Reader of sound files (".csf"): a 48-byte big-endian header, then either plain PCM or blocks of
// packed codes in one of four predictive codecs. The reader never trusts the header: every size
// is checked before anything is allocated, and a file that ends early or holds a code it cannot
// decode ends the read with a status.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "files/file_layer.h"

namespace zev {

constexpr uint32_t soundTag(const char (&text)[5]) {
  return (uint32_t{static_cast<uint8_t>(text[0])} << 24) | (uint32_t{static_cast<uint8_t>(text[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(text[2])} << 8) | uint32_t{static_cast<uint8_t>(text[3])};
}

constexpr uint32_t SOUND_SIGNATURE = soundTag("CSF1");
constexpr uint32_t ENCODING_PCM = soundTag("PCM_");
constexpr uint32_t ENCODING_FPCM = soundTag("FPCM");    // value + base
constexpr uint32_t ENCODING_FPCM_SUM = soundTag("fPCM");  // running sum of the values
constexpr uint32_t ENCODING_DPM1 = soundTag("DPM1");    // straight-line prediction per channel
constexpr uint32_t ENCODING_DPM2 = soundTag("DPM2");    // straight-line prediction of mid and side

constexpr uint32_t SOUND_HEADER_BYTES = 48;
constexpr uint32_t MAX_CODE_WIDTH = 8;
// Larger sounds are refused as if memory had run out; no effect comes near it.
constexpr uint64_t MAX_SOUND_BYTES = 64u << 20;
constexpr uint32_t MAX_SOUND_CHANNELS = 255;

bool isBlockEncoding(uint32_t encoding);
bool isKnownEncoding(uint32_t encoding);

struct SoundFileHeader {
  uint32_t encoding = 0;
  uint32_t rate = 0;  // 16.16 fixed point
  uint16_t bits = 0;
  uint16_t channels = 0;
  uint32_t frames = 0;
  uint32_t headerValues[2] = {};  // kept with the sound, not used for playback
};

// A decoded sound: 8-bit samples unsigned, 16-bit samples signed in the machine's order,
// channels interleaved.
struct Sound {
  std::vector<uint8_t> samples;
  uint32_t byteSize = 0;  // bits / 8 * channels * the header's frame count
  uint32_t rate = 0;      // 16.16 fixed point
  uint8_t channels = 0;
  uint8_t bits = 0;
  uint32_t encoding = 0;
  uint32_t frames = 0;    // frames actually decoded
  uint32_t headerValues[2] = {};
};

// Where the reader takes its bytes from: an open file, read through the file layer from its
// current position, or (with no file) a span of bytes in memory.
struct SoundSource {
  FileHandle file = INVALID_FILE;
  std::span<const uint8_t> bytes;
  std::size_t offset = 0;
};

struct SoundChannelState {
  int32_t y1 = 0;  // the previous value (the running sum for fPCM)
  int32_t y2 = 0;  // the one before
};

struct SoundReader {
  SoundSource source;
  SoundFileHeader header;
  uint16_t blockFrames = 0;
  std::vector<uint8_t> blockBuffer;   // one channel's codes of one block
  std::vector<int16_t> decodedBlock;  // one block of every channel
  std::vector<SoundChannelState> state;
};

// Reads and checks the header (and the block length of the block codecs). Statuses: 0;
// STATUS_BAD_FORMAT not a sound file, unknown encoding, or a block length that is 0 or not a
// multiple of 8; STATUS_BAD_PARAMETER bad header values (zero rate, channels or frames; bits other
// than 8 or 16 for PCM or 16 for the codecs; more than 255 channels; mid/side without exactly two
// channels); STATUS_NO_MEMORY too large; STATUS_READ_FAILED or the file status when the file ends
// early or cannot be read.
int32_t openSoundReader(SoundReader& reader, const SoundSource& source);
// Decodes the next frames into out (frames * bits / 8 * channels bytes). decoded tells how many
// frames were written before a failure. Statuses as above, plus STATUS_BAD_FORMAT for a code width
// above 8.
int32_t readSoundFrames(SoundReader& reader, std::span<uint8_t> out, uint32_t frames, uint32_t& decoded);
void closeSoundReader(SoundReader& reader);

// The whole sound: open, make the record, decode every frame, close. On failure the record is
// left empty.
int32_t readSound(const SoundSource& source, Sound& out);

}  // namespace zev
