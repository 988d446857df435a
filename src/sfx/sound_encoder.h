#pragma once
// Writes sound files. Every block of a block codec carries its own code width, shift and base
// per channel, so the encoder chooses them block by block: the narrowest codes that give the
// samples back exactly, and where no width up to 8 bits can, the closest the codec allows with 8
// (a closed loop: each choice starts from what the decoder will really have reconstructed).
// Whatever it chose, the result carries the samples a reader will decode from the file, checked
// by decoding the file itself.

#include <cstdint>
#include <vector>

namespace zev {

struct PcmAudio {
  uint32_t rate = 44100;  // frames per second
  uint16_t channels = 1;
  uint16_t bits = 16;             // resolution of the source: 8 or 16
  std::vector<int16_t> samples;   // interleaved, at 16-bit scale (8-bit sources as (u - 128) * 256)
};

struct EncodedSound {
  std::vector<uint8_t> file;
  std::vector<int16_t> decoded;  // what a reader gives back, at 16-bit scale
  bool exact = false;            // decoded equals the source
  uint32_t encoding = 0;
  uint16_t blockFrames = 0;      // 0 for PCM
  uint16_t bits = 16;            // bits of the file's samples
  uint32_t inexactBlocks = 0;    // blocks coded as closely as possible rather than exactly
  int32_t largestError = 0;
};

constexpr uint16_t DEFAULT_BLOCK_FRAMES = 256;
// The block lengths the smallest-encoding search tries when none is given.
constexpr uint16_t CANDIDATE_BLOCK_FRAMES[] = {16, 32, 64, 128, 256, 512, 1024};

// One encoding. PCM keeps 8-bit samples when the source is 8-bit (or every sample is a multiple of
// 256), otherwise 16. Returns 0; STATUS_BAD_PARAMETER for an empty or malformed source, a block
// length that is 0 or not a multiple of 8, or mid/side coding of a source that is not stereo;
// STATUS_BAD_FORMAT for an unknown encoding.
int32_t encodeSound(const PcmAudio& source, uint32_t encoding, uint16_t blockFrames, EncodedSound& out);

// The smallest file among the encodings that reproduce the source exactly (plain PCM always
// does). blockFrames 0 tries every length of CANDIDATE_BLOCK_FRAMES.
int32_t encodeSmallest(const PcmAudio& source, uint16_t blockFrames, EncodedSound& out);

}  // namespace zev
