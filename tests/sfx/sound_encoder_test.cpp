/*
 * Encodes generated signals and reads the files back through the real decoder, comparing the
 * result both with the source and with what the encoder said would come out. The signals are
 * chosen to suit or defeat particular codecs: straight lines, coarse steps, small values,
 * full-range noise. Later tests check which combinations are lossless, how large the loss is
 * elsewhere, that the smallest exact file is picked, and which inputs are refused.
 */
#include "sfx/sound_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "sfx/sound_bytes.h"
#include "sfx/sound_file.h"

namespace zev {
namespace {

// Calls the function once per frame and channel, with the channel varying fastest, which gives
// interleaved samples.
PcmAudio make(uint16_t channels, uint32_t frames, int16_t (*f)(uint32_t frame, uint32_t channel), uint32_t rate = 44100) {
  PcmAudio a;
  a.rate = rate;
  a.channels = channels;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c) a.samples.push_back(f(i, c));
  return a;
}

// The channel number shifts the phase by one radian, so the two stereo channels differ.
int16_t sine(uint32_t i, uint32_t c) { return static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.03 + c))); }
// Slow enough that a straight-line prediction misses by very little: the curve bends by about
// 20000 * 0.005 * 0.005 = 0.5 per frame, plus rounding.
int16_t lowSine(uint32_t i, uint32_t c) { return static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.005 + c))); }
// Multiples of 256 up to 25600 in size, so the low byte is zero and 8-bit codes with a shift of 8
// can hold each value.
int16_t sine8(uint32_t i, uint32_t c) { return static_cast<int16_t>(std::lround(100 * std::sin(i * 0.05 + c)) * 256); }
// A fixed hash of frame and channel, not a random generator, so each run sees the same noise. The
// unsigned multiplication wraps by definition.
uint32_t noiseState(uint32_t i, uint32_t c) { return (i * 2 + c) * 2654435761u ^ 0x9E3779B9u; }
int16_t noise(uint32_t i, uint32_t c) { return static_cast<int16_t>(noiseState(i, c) >> 16); }
int16_t silence(uint32_t, uint32_t) { return 0; }
// Runs past the top and wraps round once: still a straight line in 16-bit arithmetic.
int16_t ramp(uint32_t i, uint32_t c) { return static_cast<int16_t>(13 * i + 2 * c); }
// Starts with 37 frames at the bottom, then alternates; 37 doesn't divide the block lengths, so
// the jumps fall inside blocks too.
int16_t square(uint32_t i, uint32_t) { return (i / 37) % 2 ? 32767 : -32768; }
// Left is m - 400 and right is m + 400, so their sum 2m is even and the mid is exactly m with a
// side of -400. An odd sum couldn't be split into a whole mid and side.
int16_t evenStereo(uint32_t i, uint32_t c) { return static_cast<int16_t>((lowSine(i, 0) & ~1) + (c ? 400 : -400)); }
// The top four bits give 0 to 15, shifted down to -8 to 7, which needs only 4-bit codes.
int16_t quiet(uint32_t i, uint32_t) { return static_cast<int16_t>(static_cast<int32_t>(noiseState(i, 0) >> 28) - 8); }

std::vector<int16_t> readBack(const std::vector<uint8_t>& file) {
  Sound sound;
  SoundSource source;
  source.bytes = file;
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_EQ(readSound(source, sound), STATUS_OK);
  if (sound.bits == 8) {
    std::vector<int16_t> out;
    // Widens unsigned 8-bit samples to the 16-bit scale of the source: 228 becomes 100 * 256 =
    // 25600.
    for (uint8_t u : sound.samples) out.push_back(static_cast<int16_t>((u - 128) * 256));
    return out;
  }
  return test::samples16(sound);
}

struct Signal {
  const char* name;
  PcmAudio audio;
};

// The lengths matter as well: one frame and 333 frames leave the last block partly filled at each
// block length tried.
std::vector<Signal> signals() {
  return {
      {"loud sine", make(1, 3000, sine)},
      {"8-bit sine", make(1, 3000, sine8)},
      {"noise", make(1, 2000, noise)},
      {"silence", make(1, 1000, silence)},
      {"ramp", make(1, 4000, ramp)},
      {"square at the rails", make(1, 1500, square)},
      {"quiet noise", make(1, 1000, quiet)},
      {"stereo sine", make(2, 2000, sine)},
      {"stereo with even sums", make(2, 2000, evenStereo)},
      {"stereo noise", make(2, 1000, noise)},
      {"one frame", make(1, 1, sine)},
      {"odd length", make(2, 333, sine8)},
  };
}

// Every encoding gives back exactly what it planned, and exactly the source where it says so.
TEST(SoundEncoder, RoundTripsThroughEveryEncoding) {
  const uint32_t encodings[] = {ENCODING_PCM, ENCODING_FPCM, ENCODING_FPCM_SUM, ENCODING_DPM1, ENCODING_DPM2};
  for (const Signal& s : signals()) {
    for (uint32_t encoding : encodings) {
      // Mid and side need exactly two channels.
      if (encoding == ENCODING_DPM2 && s.audio.channels != 2) continue;
      for (uint16_t block : {8, 64, 256}) {
        SCOPED_TRACE(testing::Message() << s.name << ", encoding " << std::hex << encoding << std::dec << ", block "
                                        << block);
        EncodedSound out;
        ASSERT_EQ(encodeSound(s.audio, encoding, block, out), STATUS_OK);
        std::vector<int16_t> back = readBack(out.file);
        // The encoder's own idea of the decoded samples must match the real decoder even where
        // coding is lossy, because its exact flag and errors rest on it.
        ASSERT_EQ(back, out.decoded);
        EXPECT_EQ(out.exact, back == s.audio.samples);
        EXPECT_EQ(readBe32(out.file.data() + 4), out.file.size() - 8);
        if (out.exact) {
          EXPECT_EQ(out.inexactBlocks, 0u);
        }
        // Plain PCM has no blocks, so other block lengths would repeat the same check.
        if (encoding == ENCODING_PCM) break;
      }
    }
  }
}

TEST(SoundEncoder, CodesExactlyWhereTheCodecCan) {
  struct Case {
    const char* name;
    PcmAudio audio;
    uint32_t encoding;
  };
  // The square wave fits despite its full swing: with shift 0 the decoder wraps, so base 32767
  // plus code 1 gives -32768. The ramp relies on the same wrap when it passes 32767 at frame 2521.
  const Case cases[] = {
      {"8-bit samples in values", make(1, 3000, sine8), ENCODING_FPCM},
      {"8-bit samples in sums", make(1, 3000, sine8), ENCODING_FPCM_SUM},
      {"8-bit samples in lines", make(1, 3000, sine8), ENCODING_DPM1},
      {"a ramp is a line", make(1, 4000, ramp), ENCODING_DPM1},
      {"a ramp in sums", make(1, 4000, ramp), ENCODING_FPCM_SUM},
      {"quiet noise in values", make(1, 1000, quiet), ENCODING_FPCM},
      {"silence", make(1, 1000, silence), ENCODING_DPM1},
      {"a square wave at the rails", make(1, 1500, square), ENCODING_FPCM},
      {"mid and side of even sums", make(2, 2000, evenStereo), ENCODING_DPM2},
      {"a loud low sine as lines", make(1, 3000, lowSine), ENCODING_DPM1},
  };
  for (const Case& k : cases) {
    EncodedSound out;
    ASSERT_EQ(encodeSound(k.audio, k.encoding, 64, out), STATUS_OK) << k.name;
    EXPECT_TRUE(out.exact) << k.name << ": largest error " << out.largestError;
    EXPECT_EQ(readBack(out.file), k.audio.samples) << k.name;
  }
}

TEST(SoundEncoder, CodesAsCloselyAsEightBitsAllowWhereItCannot) {
  PcmAudio loud = make(1, 2000, noise);
  EncodedSound out;
  ASSERT_EQ(encodeSound(loud, ENCODING_FPCM, 64, out), STATUS_OK);
  EXPECT_FALSE(out.exact);
  // 2000 frames make 31 full blocks of 64 and one of 16, and noise leaves none of them exact.
  EXPECT_EQ(out.inexactBlocks, 2000u / 64 + 1);
  EXPECT_LE(out.largestError, 128) << "full-range values in 8 bits lose at most half a step of 256";
  ASSERT_EQ(encodeSound(loud, ENCODING_DPM1, 64, out), STATUS_OK);
  EXPECT_FALSE(out.exact);
  // Second-order prediction can miss by more than the whole 16-bit range, so its steps are coarser
  // than for plain values. Predicting from decoded samples keeps the error from piling up over
  // frames.
  EXPECT_LE(out.largestError, 1024) << "the loop starts every frame from what the decoder has";
}

TEST(SoundEncoder, SmallestExactEncoding) {
  struct Case {
    const char* name;
    PcmAudio audio;
    uint32_t encoding;  // 0: any block codec
    // Upper limits worked out by hand: silence is the header, the block length and four blocks of
    // 1024 frames at 3 bytes each, 62 bytes in all. The ramp's 210 bytes allow 70 such block
    // headers.
    std::size_t atMost;
  };
  const Case cases[] = {
      {"loud noise has only plain PCM", make(1, 2000, noise), ENCODING_PCM, 48 + 4000},
      {"silence codes to block headers", make(1, 4096, silence), 0, 48 + 2 + 4 * 3},
      {"8-bit tone beats 8-bit PCM", make(1, 3000, sine8), 0, 48 + 3000 * 6 / 8},
      {"a ramp is nearly free", make(1, 4000, ramp), 0, 48 + 2 + 210},
      {"stereo noise", make(2, 1000, noise), ENCODING_PCM, 48 + 4000},
  };
  for (const Case& k : cases) {
    EncodedSound out;
    ASSERT_EQ(encodeSmallest(k.audio, 0, out), STATUS_OK) << k.name;
    EXPECT_TRUE(out.exact) << k.name;
    EXPECT_EQ(readBack(out.file), k.audio.samples) << k.name;
    if (k.encoding) {
      EXPECT_EQ(out.encoding, k.encoding) << k.name;
    } else {
      EXPECT_TRUE(isBlockEncoding(out.encoding)) << k.name;
    }
    EXPECT_LE(out.file.size(), k.atMost) << k.name;
    // No other exact encoding at the tried lengths is smaller.
    for (uint32_t e : {ENCODING_FPCM, ENCODING_FPCM_SUM, ENCODING_DPM1}) {
      for (uint16_t b : CANDIDATE_BLOCK_FRAMES) {
        EncodedSound other;
        ASSERT_EQ(encodeSound(k.audio, e, b, other), STATUS_OK);
        // A lossy result may well be smaller and doesn't count.
        if (other.exact) {
          EXPECT_GE(other.file.size(), out.file.size()) << k.name << " " << e << " " << b;
        }
      }
    }
  }
  // An 8-bit source stays 8-bit in plain PCM.
  PcmAudio eight = make(1, 100, noise);
  eight.bits = 8;
  // Clears the low bytes so that one byte per sample loses nothing: 0x1234 becomes 0x1200.
  for (int16_t& s : eight.samples) s = static_cast<int16_t>(s & ~0xFF);
  EncodedSound out;
  // Block length 0 is fine for PCM, though the block codecs refuse it.
  ASSERT_EQ(encodeSound(eight, ENCODING_PCM, 0, out), STATUS_OK);
  EXPECT_EQ(out.bits, 8);
  EXPECT_EQ(out.file.size(), 48u + 100);
  EXPECT_TRUE(out.exact);
}

TEST(SoundEncoder, RefusesSourcesAndSettingsItCannotWrite) {
  PcmAudio mono = make(1, 100, sine);
  PcmAudio empty;
  // The header keeps the rate in 16 bits above the binary point, and 70000 exceeds 65535.
  PcmAudio fast = make(1, 100, sine, 70000);
  PcmAudio ragged = make(2, 10, sine);
  // Leaves 19 samples for two channels, so the last frame lacks its right sample.
  ragged.samples.pop_back();
  struct Case {
    const char* name;
    const PcmAudio* audio;
    uint32_t encoding;
    uint16_t block;
    int32_t status;
  };
  const Case cases[] = {
      {"empty", &empty, ENCODING_PCM, 0, STATUS_BAD_PARAMETER},
      {"rate beyond the header", &fast, ENCODING_PCM, 0, STATUS_BAD_PARAMETER},
      {"half a frame", &ragged, ENCODING_FPCM, 8, STATUS_BAD_PARAMETER},
      {"block 0", &mono, ENCODING_FPCM, 0, STATUS_BAD_PARAMETER},
      {"block 12", &mono, ENCODING_DPM1, 12, STATUS_BAD_PARAMETER},
      {"mid/side of mono", &mono, ENCODING_DPM2, 8, STATUS_BAD_PARAMETER},
      {"unknown encoding", &mono, soundTag("ABCD"), 8, STATUS_BAD_FORMAT},
  };
  for (const Case& k : cases) {
    EncodedSound out;
    EXPECT_EQ(encodeSound(*k.audio, k.encoding, k.block, out), k.status) << k.name;
  }
  EncodedSound out;
  EXPECT_EQ(encodeSmallest(mono, 12, out), STATUS_BAD_PARAMETER);
}

}  // namespace
}  // namespace zev
