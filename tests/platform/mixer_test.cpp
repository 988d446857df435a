/*
 * Checks the software mixer: resampling to 44100 Hz stereo, looping, saturation, buffer locks and
 * positions. The tests create buffers in a local Mixer, fill them, start them and compare what
 * mixerMix writes with values worked out independently. Two references serve for that: a closed
 * formula over a known pattern, which allows a small tolerance, and a frame-by-frame model that
 * has to match to the bit. A buffer keeps its place between calls to mixerMix, so successive calls
 * continue the same sound.
 */
#include "platform/common/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/status.h"

namespace zev::platform {
namespace {

// A source pattern with no two equal neighbours, so interpolation shows.
int32_t patternValue(uint32_t frame, uint32_t channel, uint16_t bits) {
  // Neighbouring frames differ by 37, or by 1964 where the remainder wraps. Channel 0 goes -1000,
  // -963 and so on, which becomes -30000, -28890 in 16 bits and -125, -120 in 8 bits, so both
  // widths stay in range.
  int32_t v = static_cast<int32_t>((frame * 37 + channel * 1111) % 2001) - 1000;  // -1000..1000
  return bits == 8 ? v / 8 : v * 30;  // 8-bit: -125..125 around the centre
}

void fillPattern(SoundBuffer& b) {
  for (uint32_t f = 0; f < b.frames; ++f) {
    for (uint32_t c = 0; c < b.format.channels; ++c) {
      int32_t v = patternValue(f, c, b.format.bitsPerSample);
      // Samples are interleaved: frame 2 of channel 1 in a stereo buffer is sample 5. This counts
      // samples, hence the doubling for 16-bit data below.
      std::size_t i = std::size_t{f} * b.format.channels + c;
      if (b.format.bitsPerSample == 8) {
        // 8-bit samples are stored unsigned around 128, so -125 becomes 3.
        b.data[i] = static_cast<uint8_t>(v + 128);
      } else {
        auto s = static_cast<int16_t>(v);
        std::memcpy(b.data.data() + 2 * i, &s, 2);
      }
    }
  }
}

// The value the output should have: the source as a 16-bit signal, read at the exact rational
// position i * rate / 44100 with straight-line interpolation between neighbours.
double expectedValue(const SoundBuffer& b, uint32_t outFrame, uint32_t channel, bool looping) {
  // A mono source feeds both output channels.
  uint32_t c = b.format.channels == 2 ? channel : 0;
  uint64_t num = uint64_t{outFrame} * b.format.samplesPerSecond;
  // Output frame 3 of a 22050 Hz source gives 66150 / 44100: whole frame 1 and a fraction of 0.5.
  // Whole-number division keeps the position exact however far the output runs, with none of the
  // drift of a repeatedly added step.
  uint64_t whole = num / MIX_RATE;
  double frac = static_cast<double>(num % MIX_RATE) / MIX_RATE;
  auto at = [&](uint64_t f) {
    // Past the end a loop goes on at frame 0, while a one-shot repeats its last frame, so its
    // final stretch interpolates towards itself.
    f = looping ? f % b.frames : std::min<uint64_t>(f, b.frames - 1);
    int32_t v = patternValue(static_cast<uint32_t>(f), c, b.format.bitsPerSample);
    // Brings 8-bit values to the 16-bit scale: 125 becomes 32000.
    return b.format.bitsPerSample == 8 ? v * 256.0 : v;
  };
  return at(whole) + (at(whole + 1) - at(whole)) * frac;
}

TEST(Mixer, ResamplesEveryFormatWithLinearInterpolation) {
  struct Case {
    uint16_t channels, bits;
    uint32_t rate;
  };
  const Case cases[] = {
      {1, 8, 22050},  {1, 8, 44100},  {1, 8, 48000},  {2, 8, 22050},  {2, 8, 44100},  {2, 8, 48000},
      {1, 16, 22050}, {1, 16, 44100}, {1, 16, 48000}, {2, 16, 22050}, {2, 16, 44100}, {2, 16, 48000},
      {1, 16, 11025}, {2, 16, 32000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.channels << " ch, " << k.bits << " bit, " << k.rate << " Hz");
    Mixer mixer;
    SoundBuffer* b = nullptr;
    const uint32_t frames = 3000;
    ASSERT_EQ(mixerCreateBuffer(mixer, nullptr, {k.channels, k.bits, k.rate}, frames * k.channels * k.bits / 8, &b),
              STATUS_OK);
    fillPattern(*b);
    mixerPlay(*b, true);
    const uint32_t out = 5000;  // long enough to wrap at every rate
    std::vector<int16_t> mixed(out * 2);
    mixerMix(mixer, mixed.data(), out);
    // Exact ratios (22050, 44100, 11025) come out exactly; others within the fixed-point step.
    bool exact = (uint64_t{k.rate} << 32) % MIX_RATE == 0;
    // The mixer's step counts in 1/2^32 of a frame: 22050 Hz is exactly half a frame, while 48000
    // Hz has no exact step. The tolerance of 1 covers the fraction lost when an interpolated value
    // becomes an integer.
    double tolerance = exact ? 1.0 : 2.0;
    for (uint32_t i = 0; i < out; ++i) {
      for (uint32_t c = 0; c < 2; ++c) {
        double want = expectedValue(*b, i, c, true);
        ASSERT_NEAR(mixed[2 * i + c], want, tolerance) << "frame " << i << " channel " << c;
      }
      if (k.channels == 1) {
        ASSERT_EQ(mixed[2 * i], mixed[2 * i + 1]);
      }
    }
  }
}

TEST(Mixer, SameOutputWhateverTheChunkSize) {
  // Builds a new mixer with the same voices on each call, so that two runs can differ only in how
  // the output is cut.
  auto run = [](const std::vector<uint32_t>& chunks) {
    Mixer mixer;
    const struct {
      PcmFormat format;
      uint32_t frames;
      bool loop;
    } voices[] = {
        {{1, 8, 22050}, 700, true}, {{2, 16, 48000}, 1500, true}, {{1, 16, 44100}, 900, false},
        {{2, 8, 11025}, 400, false}, {{1, 16, 32000}, 333, true},
    };
    for (const auto& v : voices) {
      SoundBuffer* b = nullptr;
      mixerCreateBuffer(mixer, nullptr, v.format, v.frames * v.format.channels * v.format.bitsPerSample / 8, &b);
      fillPattern(*b);
      mixerPlay(*b, v.loop);
    }
    std::vector<int16_t> all;
    for (uint32_t n : chunks) {
      std::vector<int16_t> part(n * 2);
      mixerMix(mixer, part.data(), n);
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  };
  const std::vector<int16_t> whole = run({6000});
  // Each cut adds up to 6000 frames. The one-shots end at output frames 900 and 1600, which fall
  // inside a chunk in some cuts and on the edge of one in the single-frame cut.
  const std::vector<std::vector<uint32_t>> cuts = {
      std::vector<uint32_t>(6000, 1), {1024, 1024, 1024, 1024, 1024, 880}, {7, 993, 1, 2999, 2000}, {3000, 3000}};
  for (const auto& cut : cuts) EXPECT_EQ(run(cut), whole);
}

TEST(Mixer, SumsSaturateAtSixteenBits) {
  Mixer mixer;
  SoundBuffer* loud[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(mixerCreateBuffer(mixer, nullptr, {2, 16, 44100}, 16, &loud[i]), STATUS_OK);
    const int16_t frames[] = {30000, -30000, 20000, -20000, 12000, -12000, -5000, 5000};
    std::memcpy(loud[i]->data.data(), frames, 16);
    mixerPlay(*loud[i], false);
  }
  int16_t out[8];
  mixerMix(mixer, out, 4);
  // Three times 12000 is 36000, which would wrap to -29536 in 16 bits but has to stop at 32767.
  // The last frame sums to 15000 either way and must pass unclamped.
  const int16_t want[] = {32767, -32768, 32767, -32768, 32767, -32768, -15000, 15000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

TEST(Mixer, OneShotStopsAtItsEndAndLoopingWraps) {
  for (bool looping : {false, true}) {
    SCOPED_TRACE(looping ? "looping" : "one-shot");
    Mixer mixer;
    SoundBuffer* b = nullptr;
    // 200 bytes are 100 frames, so the 250 mixed below are two and a half rounds of the loop.
    ASSERT_EQ(mixerCreateBuffer(mixer, nullptr, {1, 16, 44100}, 200, &b), STATUS_OK);
    fillPattern(*b);
    mixerPlay(*b, looping);
    std::vector<int16_t> out(2 * 250);
    mixerMix(mixer, out.data(), 250);
    for (uint32_t i = 0; i < 250; ++i) {
      int32_t want = (looping || i < 100) ? patternValue(i % 100, 0, 16) : 0;
      ASSERT_EQ(out[2 * i], want) << i;
    }
    EXPECT_EQ(b->playing, looping);
    // The loop stands at frame 50, byte 100. The one-shot has been rewound to the start, not left
    // at its end.
    EXPECT_EQ(mixerPosition(*b), looping ? 50u * 2 : 0u);
  }
}

// Silence differs by format: zero bytes are silent in 16 bits, but an 8-bit buffer needs 128,
// since a zero there would sound as -32768.
TEST(Mixer, NewBuffersAreSilentInTheirOwnFormat) {
  for (uint16_t bits : {8, 16}) {
    Mixer mixer;
    SoundBuffer* b = nullptr;
    ASSERT_EQ(mixerCreateBuffer(mixer, nullptr, {1, bits, 44100}, 64, &b), STATUS_OK);
    mixerPlay(*b, true);
    int16_t out[64];
    mixerMix(mixer, out, 32);
    for (int16_t v : out) ASSERT_EQ(v, 0) << bits << " bit";
  }
}

TEST(Mixer, RefusesFormatsAndSizesItCannotPlay) {
  struct Case {
    PcmFormat format;
    uint32_t bytes;
    int32_t status;
  };
  // For the formats with a channel count, 600 bytes is a whole number of frames, so the format
  // alone can be at fault. Of the sizes, 6 bytes is one and a half frames of 4 bytes, and the last
  // is one frame over the limit.
  const Case cases[] = {
      {{3, 16, 44100}, 600, STATUS_UNSUPPORTED},  {{0, 16, 44100}, 600, STATUS_UNSUPPORTED},
      {{2, 24, 44100}, 600, STATUS_UNSUPPORTED},  {{2, 16, 0}, 600, STATUS_UNSUPPORTED},
      {{2, 16, 1000000}, 600, STATUS_UNSUPPORTED}, {{2, 16, 44100}, 0, STATUS_BAD_PARAMETER},
      {{2, 16, 44100}, 6, STATUS_BAD_PARAMETER},  {{2, 16, 44100}, MAX_SOUND_BUFFER_BYTES + 4, STATUS_NO_MEMORY},
  };
  for (const Case& k : cases) {
    Mixer mixer;
    // Starts as a non-null pointer that is never followed, so the null check below proves that a
    // refused call clears the result.
    SoundBuffer* b = reinterpret_cast<SoundBuffer*>(&mixer);
    EXPECT_EQ(mixerCreateBuffer(mixer, nullptr, k.format, k.bytes, &b), k.status)
        << k.format.channels << " " << k.format.bitsPerSample << " " << k.format.samplesPerSecond << " " << k.bytes;
    EXPECT_EQ(b, nullptr);
    // A refused buffer must not stay registered with the mixer.
    EXPECT_TRUE(mixer.buffers.empty());
  }
}

TEST(Mixer, LockWrapsPastTheEndIntoASecondPart) {
  struct Case {
    uint32_t offset, bytes;
    int32_t status;
    uint32_t bytes1, bytes2;
  };
  // Zero bytes asks for the whole buffer and ignores the offset, as {400, 0} shows. Otherwise the
  // range may run over the end: {900, 200} gives bytes 900 to 999 and then 0 to 99. Offsets need
  // not fall on a frame, but one equal to the size is refused.
  const Case cases[] = {
      {0, 0, STATUS_OK, 1000, 0},    {400, 0, STATUS_OK, 1000, 0},   {0, 1000, STATUS_OK, 1000, 0},
      {900, 200, STATUS_OK, 100, 100}, {996, 8, STATUS_OK, 4, 4},    {999, 1000, STATUS_OK, 1, 999},
      {200, 100, STATUS_OK, 100, 0}, {1000, 4, STATUS_BAD_PARAMETER, 0, 0}, {0, 1004, STATUS_BAD_PARAMETER, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << k.offset << " bytes " << k.bytes);
    Mixer mixer;
    SoundBuffer* b = nullptr;
    ASSERT_EQ(mixerCreateBuffer(mixer, nullptr, {2, 16, 44100}, 1000, &b), STATUS_OK);
    SoundLock lock;
    ASSERT_EQ(mixerLock(*b, k.offset, k.bytes, lock), k.status);
    if (k.status != STATUS_OK) continue;
    EXPECT_EQ(lock.bytes1, k.bytes1);
    EXPECT_EQ(lock.bytes2, k.bytes2);
    EXPECT_EQ(lock.part2 == nullptr, k.bytes2 == 0);
    // The parts get different bytes so that swapped or misplaced parts show up in the comparison
    // after the unlock.
    std::memset(lock.part1, 0xA1, lock.bytes1);
    if (lock.part2) std::memset(lock.part2, 0xB2, lock.bytes2);
    ASSERT_EQ(mixerUnlock(*b, lock), STATUS_OK);
    uint32_t start = k.bytes ? k.offset : 0;
    for (uint32_t i = 0; i < 1000; ++i) {
      uint8_t want = 0;
      if (i >= start && i < start + k.bytes1) want = 0xA1;
      // The second part always begins at byte 0: for {999, 1000} bytes 0 to 998 belong to it and
      // only byte 999 to the first.
      if (i < k.bytes2) want = 0xB2;
      ASSERT_EQ(b->data[i], want) << "byte " << i;
    }
  }
}

TEST(Mixer, LockedBytesSoundOnlyAfterTheUnlock) {
  Mixer mixer;
  SoundBuffer* b = nullptr;
  ASSERT_EQ(mixerCreateBuffer(mixer, nullptr, {1, 16, 44100}, 8, &b), STATUS_OK);
  mixerPlay(*b, true);
  SoundLock lock;
  ASSERT_EQ(mixerLock(*b, 0, 0, lock), STATUS_OK);
  const int16_t values[] = {100, 200, 300, 400};
  std::memcpy(lock.part1, values, 8);
  SoundLock second;
  EXPECT_EQ(mixerLock(*b, 0, 4, second), STATUS_FAILED) << "one lock at a time";
  int16_t out[8];
  mixerMix(mixer, out, 4);
  // While the lock is held the mixer still plays the old silence, although the new samples have
  // already been written through part1.
  EXPECT_EQ(out[0], 0);
  SoundLock forged = lock;
  forged.bytes1 = 10;
  // 10 bytes is more than the 8 that were locked. The refusal leaves the lock in place, which is
  // why the proper unlock that follows can still succeed.
  EXPECT_EQ(mixerUnlock(*b, forged), STATUS_BAD_PARAMETER);
  ASSERT_EQ(mixerUnlock(*b, lock), STATUS_OK);
  EXPECT_EQ(mixerUnlock(*b, lock), STATUS_FAILED);
  // The earlier mix of 4 frames took the 4-frame loop exactly once round, so this one starts at
  // the first value again.
  mixerMix(mixer, out, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[2 * i], values[i]);
}

TEST(Mixer, PositionIsTheNextFrameReadInBytes) {
  Mixer mixer;
  SoundBuffer* b = nullptr;
  ASSERT_EQ(mixerCreateBuffer(mixer, nullptr, {2, 16, 22050}, 4000, &b), STATUS_OK);
  // The size itself is already out of range; the last valid position lies below it.
  EXPECT_EQ(mixerSetPosition(*b, 4000), STATUS_BAD_PARAMETER);
  ASSERT_EQ(mixerSetPosition(*b, 403), STATUS_OK);  // rounded down to its frame
  EXPECT_EQ(mixerPosition(*b), 400u);
  mixerPlay(*b, true);
  int16_t out[2 * 100];
  mixerMix(mixer, out, 100);  // 50 source frames at half the output rate
  // Frames are 4 bytes long, so 50 of them move the position from 400 to 600.
  EXPECT_EQ(mixerPosition(*b), 400u + 50 * 4);
  mixerStop(*b);
  mixerMix(mixer, out, 100);
  EXPECT_EQ(mixerPosition(*b), 600u) << "a stopped buffer keeps its place";
  mixerReleaseBuffer(mixer, b);
  EXPECT_TRUE(mixer.buffers.empty());
}

}  // namespace
}  // namespace zev::platform

namespace zev::platform {
namespace {

// The mixing rule frame by frame, as plainly as it can be written: every buffer's sample at its
// position (8-bit ones centred and scaled), linear interpolation towards the next frame (a one-shot
// holds its last), the sums saturated.
struct ModelVoice {
  // The model's own copy of the samples, so that it shares no state with the mixer.
  std::vector<uint8_t> data;
  uint16_t channels, bits;
  // The place is position + fraction / 2^32, in source frames.
  uint32_t frames, position, fraction;
  // The upper 32 bits are whole frames and the lower 32 the fraction: 2^32 at 44100 Hz, half of
  // that at 22050 Hz.
  uint64_t step;
  bool looping, playing;
};

// One sample on the 16-bit scale; 8-bit bytes 0 and 255 become -32768 and 32512. The frame must
// lie inside the buffer, which modelMix ensures by wrapping or stopping a voice as soon as it
// reaches the end.
int32_t modelSample(const ModelVoice& v, uint32_t frame, uint32_t channel) {
  const std::size_t i = std::size_t{frame} * v.channels + (v.channels == 2 ? channel : 0);
  if (v.bits == 8) return (int32_t{v.data[i]} - 128) * 256;
  int16_t s;
  std::memcpy(&s, v.data.data() + 2 * i, 2);
  return s;
}

// Advances the voices in place, so the next call continues where this one stopped, as mixerMix
// does.
void modelMix(std::vector<ModelVoice>& voices, int16_t* out, uint32_t frames) {
  for (uint32_t f = 0; f < frames; ++f) {
    int32_t sum[2] = {0, 0};
    for (ModelVoice& v : voices) {
      if (!v.playing) continue;
      for (uint32_t c = 0; c < 2; ++c) {
        int32_t s = modelSample(v, v.position, c);
        if (v.fraction != 0) {
          const uint32_t next = v.position + 1 < v.frames ? v.position + 1 : (v.looping ? 0 : v.position);
          // Needs 64 bits, since a difference of up to 65535 is multiplied by a 32-bit fraction.
          // The shift rounds down, not towards zero: half of -3 gives -2, and the mixer has to
          // agree on that.
          s += static_cast<int32_t>((int64_t{modelSample(v, next, c) - s} * v.fraction) >> 32);
        }
        sum[c] += s;
      }
      // Bit 32 of this sum is the carry into the whole position. At half rate the fraction goes
      // from 0 to 0x80000000 without a carry, then back to 0 with a carry of 1.
      const uint64_t moved = uint64_t{v.fraction} + static_cast<uint32_t>(v.step);
      v.fraction = static_cast<uint32_t>(moved);
      v.position += static_cast<uint32_t>(v.step >> 32) + static_cast<uint32_t>(moved >> 32);
      if (v.position >= v.frames) {
        if (v.looping) {
          // A remainder, because a step longer than a very short buffer could pass its end more
          // than once. The fraction is kept, so the loop stays in phase.
          v.position %= v.frames;
        } else {
          v.playing = false;
          v.position = 0;
          // A finished voice goes back to its exact start, with no leftover fraction to shift a
          // later play.
          v.fraction = 0;
        }
      }
    }
    for (uint32_t c = 0; c < 2; ++c) out[2 * f + c] = static_cast<int16_t>(std::clamp(sum[c], -32768, 32767));
  }
}

// Many buffers of every kind at once, starting anywhere (a half-rate one between two samples, one
// that ends in the middle, others wrapping), mixed in chunks of odd sizes: every output sample as
// the rule says, whichever way each block was mixed.
TEST(Mixer, EveryBlockEqualsTheFrameByFrameRule) {
  struct Kind {
    uint16_t channels, bits;
    uint32_t rate, frames, position;
    bool looping;
  };
  const std::vector<std::vector<Kind>> sets = {
      {{1, 8, 44100, 9000, 0, false}},
      {{1, 8, 22050, 5000, 3, true}, {1, 8, 44100, 700, 650, true}, {1, 8, 22050, 40, 17, false}},
      {{2, 16, 44100, 4000, 0, true}, {1, 8, 44100, 3000, 2999, false}, {1, 16, 22050, 2500, 11, true},
       {1, 16, 44100, 333, 5, true}, {2, 8, 44100, 1000, 999, true}, {1, 8, 48000, 2000, 0, true},
       {2, 16, 22050, 1500, 7, true}, {1, 8, 22050, 2000, 1000, true}},
      // Loud enough together to saturate.
      {{1, 16, 44100, 4096, 0, true}, {1, 16, 44100, 4096, 1, true}, {1, 16, 44100, 4096, 2, true},
       {1, 8, 44100, 4096, 3, true}, {1, 8, 44100, 4096, 4, true}},
  };
  // The same sets run with the flag on and off, so that both ways of mixing are held to one rule.
  for (const bool avx2 : {true, false})
  for (std::size_t set = 0; set < sets.size(); ++set) {
    SCOPED_TRACE(testing::Message() << "set " << set << (avx2 ? ", AVX2 where there is" : ", SSE2"));
    // A fixed seed, set anew for each run, gives both settings of the flag the same samples.
    std::mt19937 rng(11);
    Mixer mixer;
    mixer.avx2 = avx2;
    std::vector<ModelVoice> model;
    for (const Kind& k : sets[set]) {
      SoundBuffer* b = nullptr;
      ASSERT_EQ(mixerCreateBuffer(mixer, nullptr, {k.channels, k.bits, k.rate}, k.frames * k.channels * k.bits / 8, &b),
                STATUS_OK);
      for (auto& byte : b->data) byte = static_cast<uint8_t>(rng());
      mixerPlay(*b, k.looping);
      // Positions are passed in bytes, hence the frame size.
      ASSERT_EQ(mixerSetPosition(*b, k.position * b->frameBytes), STATUS_OK);
      // A half-rate buffer also starts half way between two samples.
      if (k.rate == 22050 && k.position % 2) b->fraction = 0x80000000u;
      // Taken only after the position and fraction are set, so both sides start alike. The step is
      // copied from the mixer, so this test checks how it is applied, not how it is derived from
      // the rate.
      model.push_back({b->data, k.channels, k.bits, b->frames, b->position, b->fraction, b->step, k.looping, true});
    }
    std::vector<int16_t> got, want;
    // The chunks make 5550 frames together, and voices carry over from one to the next. The
    // 40-frame one-shot starts at 17.5 and lasts 45 output frames, ending inside the first chunk.
    for (const uint32_t chunk : {1024u, 17u, 1u, 333u, 4096u, 15u, 64u}) {
      std::vector<int16_t> a(2 * chunk), b(2 * chunk);
      mixerMix(mixer, a.data(), chunk);
      modelMix(model, b.data(), chunk);
      got.insert(got.end(), a.begin(), a.end());
      want.insert(want.end(), b.begin(), b.end());
    }
    // No tolerance here: even the rounding must match. An even index is the left channel of frame
    // i / 2, an odd one the right.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i;
  }
}

}  // namespace
}  // namespace zev::platform
