// The channel renderers, pitch to step and the final clipping, on samples prepared by the loader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "music/music_driver.h"
#include "music_fixture.h"
#include "reference_renderer.h"

namespace zev {
namespace {

using test::SongBuilder;

// Drives the channel renderers straight on a driver's channels, without playing a song through the
// sequencer. A test builds a song, has the driver load it, arms a channel with a sample, step, pan
// and volume, renders some frames and compares the mix buffer and the channel's state with
// expected values. The mix buffer belongs to the shared driver and renderers add into it, so a
// test that renders frame 0 again for a new case clears it first. Loops and cubic interpolation
// are checked against a separate reference model.
class Renderer : public ::testing::Test {
 protected:
  test::TestDriver t{256};

  void load(const SongBuilder& b) { ASSERT_EQ(t.play(b, false), STATUS_OK); }

  // Position, current volume and current pan are not set here. Tests that depend on them, such as
  // the ramping ones, must set them after this call.
  SynthChannel& voice(int32_t channel, int32_t sample, uint32_t step, int32_t pan = 0,
                      int32_t volume = 0x10000) {
    SynthChannel& c = t.d().channels[channel];
    selectSample(t.d(), c, sample);
    c.keyFlags = KEY_SOUNDING | KEY_HELD;
    // The step is 16.16 fixed point: 0x18000 splits into integer 1 and fraction 0x8000, which is
    // one and a half samples per frame.
    c.stepInteger = static_cast<uint16_t>(step >> 16);
    c.stepFraction = static_cast<uint16_t>(step);
    c.finalPan = pan;
    c.finalVolume = volume;
    return c;
  }
  // Rendering starts at mix frame 0 on every call, so two calls in a row overlap in the buffer
  // while the channel's position carries on. The result is 1 when the channel counts as audible
  // and 0 when it does not.
  int32_t render(SynthChannel& c, int32_t frames, int32_t mode = 0, bool arpeggio = false) {
    ChannelRenderer r = arpeggio ? arpeggioRenderer(mode) : plainRenderer(mode);
    return r(t.d(), c, 0, frames);
  }
  // The mix holds left and right interleaved, so frame 3 lies at indices 6 and 7.
  int32_t left(int32_t frame) { return t.d().mixBuffer[2 * frame]; }
  int32_t right(int32_t frame) { return t.d().mixBuffer[2 * frame + 1]; }
  void clear() { clearMix(t.d(), t.d().blockFrames); }
};

// Holds both 16-bit extremes and odd negative values, where a shift and a division round
// differently: -3 >> 1 is -2, but -3 / 2 is -1.
const std::vector<int16_t> RAMP = {0, 1000, -3, 32767, -32768, 5, 77, -1};

TEST_F(Renderer, UnitStepAtCentreHalvesTheSampleOnEachSide) {
  SongBuilder b;
  b.sample(0, RAMP);
  load(b);
  SynthChannel& c = voice(0, 0, 0x10000);
  EXPECT_EQ(render(c, 8), 1);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(left(i), RAMP[i] >> 1) << i;
    EXPECT_EQ(right(i), RAMP[i] >> 1) << i;
  }
}

TEST_F(Renderer, FullLeftPanPutsTheSampleUnchangedOnTheLeft) {
  SongBuilder b;
  b.sample(0, RAMP);
  load(b);
  // Pan -4096 with volume 0x10000 gives a left gain of (8192 * 0x10000) >> 13 = 0x10000, exactly
  // one. Many later tests use it to read samples from the mix unscaled.
  SynthChannel& c = voice(0, 0, 0x10000, -4096);
  render(c, 8);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(left(i), RAMP[i]) << i;
    EXPECT_EQ(right(i), 0) << i;
  }
}

// Ten frames are asked of a five-sample one-shot. The position must rest at 5, the sample's
// length, with the key flags cleared and the remaining five frames untouched.
TEST_F(Renderer, OneShotStopsOnTheFrameThatReachesTheEnd) {
  SongBuilder b;
  b.sample(0, {100, 200, 300, 400, 500});
  load(b);
  SynthChannel& c = voice(0, 0, 0x10000, -4096);
  render(c, 10);
  EXPECT_EQ(c.keyFlags, 0);
  EXPECT_EQ(c.position, 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(left(i), 100 * (i + 1));
  for (int32_t i = 5; i < 10; ++i) EXPECT_EQ(left(i), 0) << "frame " << i << " rendered";
}

// Steps here can be many times the loop length. In the forward loop 10 to 13 with step 7, the
// first advance gives 17, then 14, then 11, and only then is the position inside again.
TEST_F(Renderer, LoopsWithStepsLargerThanTheLoopFoldBackInside) {
  std::vector<int16_t> data(64);
  for (int32_t i = 0; i < 64; ++i) data[i] = static_cast<int16_t>(i * 100);
  struct Case {
    uint32_t loop;
    int32_t start, end;
    uint32_t step;
  } cases[] = {
      {LOOP_PING_PONG, 10, 13, 0x70000},  {LOOP_PING_PONG, 10, 11, 0x41234},
      {LOOP_PING_PONG, 0, 64, 0x1F8000},  {LOOP_PING_PONG, 20, 30, 0xFFFFFFFF},
      {LOOP_PING_PONG, 5, 6, 0x18000},    {LOOP_FORWARD, 10, 13, 0x70000},
      {LOOP_FORWARD, 0, 1, 0x12345678},   {LOOP_FORWARD, 30, 64, 0x333333},
  };
  for (const Case& k : cases) {
    SongBuilder b;
    b.sample(0, data, k.loop, k.start, k.end);
    test::TestDriver fresh(1);
    ASSERT_EQ(fresh.play(b, false), STATUS_OK);
    SynthChannel& c = fresh.d().channels[0];
    selectSample(fresh.d(), c, 0);
    c.keyFlags = KEY_SOUNDING;
    c.stepInteger = static_cast<uint16_t>(k.step >> 16);
    c.stepFraction = static_cast<uint16_t>(k.step);
    c.finalPan = -4096;
    c.finalVolume = 0x10000;
    c.position = k.start;
    // The loop rules applied one reflection or one subtraction at a time, as the frame loop
    // states them, to check the renderer's shortcuts for large steps.
    test::ReferenceWalk w{k.start, 0, false};
    // One frame per call, each into its own mix slot, lets position, fraction and direction be
    // compared after every advance. The mixed value is checked before the reference moves, because
    // a frame sounds the sample at the old position.
    for (int32_t frame = 0; frame < 50; ++frame) {
      ASSERT_EQ(plainRenderer(0)(fresh.d(), c, frame, 1), 1);
      ASSERT_EQ(fresh.d().mixBuffer[2 * frame], data[w.p]) << "case step " << k.step;
      test::referenceAdvance(w, c);
      ASSERT_EQ(c.position, w.p) << "frame " << frame << " step " << std::hex << k.step;
      ASSERT_EQ(c.positionFraction, w.f);
      ASSERT_EQ((c.loopMode & LOOP_BACKWARD) != 0, w.backward);
      ASSERT_GE(c.position, k.start);
      ASSERT_LT(c.position, k.end);
    }
    EXPECT_EQ(c.keyFlags, KEY_SOUNDING);
  }
}

// A centred channel adds 32767 >> 1 = 16383 to a side, so 256 of them sum to about four million,
// far past 16 bits. The clipping range is symmetric: the negative peaks come out as -32767, not
// -32768.
TEST_F(Renderer, FullScaleChannelsClipAtPlusAndMinus32767) {
  SongBuilder b;
  b.sample(0, {32767, -32768, 32767, -32768});
  load(b);
  for (int32_t ch = 0; ch < 256; ++ch) {
    SynthChannel& c = voice(ch, 0, 0x10000);
    render(c, 4);
  }
  std::vector<int16_t> out(8);
  finishBlock(t.d(), out.data(), 4);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, 32767, -32767, -32767, 32767, 32767, -32767, -32767}));
}

// Step 0 keeps the channel at position 1 plus the given fraction, so one frame shows the
// interpolation between 1000 and 2000. In mode 2 the blend runs over the last quarter: 0xE000 is
// halfway from 0xC000 to the end, hence 1500.
TEST_F(Renderer, InterpolationModes) {
  SongBuilder b;
  b.sample(0, {0, 1000, 2000, 3000, 4000, 5000});
  load(b);
  struct Case {
    int32_t mode;
    uint16_t fraction;
    int32_t expected;
  } cases[] = {
      {0, 0xFFFF, 1000},
      {1, 0x8000, 1500},
      {1, 0x4000, 1250},
      // Late linear keeps the sample up to and including 0xC000.
      {2, 0x8000, 1000},
      {2, 0xC000, 1000},
      {2, 0xE000, 1500},
      // The cubic through points on a line stays on the line.
      {3, 0, 1000},
      {3, 0x8000, 1500},
      {7, 0x8000, 1500},
  };
  for (const Case& k : cases) {
    clear();
    SynthChannel& c = voice(0, 0, 0, -4096);
    c.position = 1;
    c.positionFraction = k.fraction;
    // The current values equal the targets set by voice, so mode 7 has nothing to ramp and shows
    // its interpolation alone.
    c.currentVolume = 0x10000;
    c.currentPan = -4096;
    render(c, 1, k.mode);
    EXPECT_NEAR(left(0), k.expected, k.mode == 3 || k.mode == 7 ? 2 : 0)
        << "mode " << k.mode << " fraction " << k.fraction;
  }
}

// Full-scale samples of alternating sign push a cubic to overshoot between points. The loop tries
// 241 fractions from 0 to 0xFFF0, and full left pan puts the interpolated value in the mix
// unscaled.
TEST_F(Renderer, CubicStaysInsideSixteenBits) {
  SongBuilder b;
  b.sample(0, {-32768, 32767, -32768, 32767, -32768, 32767, -32768});
  load(b);
  for (uint32_t f = 0; f < 0x10000; f += 0x111) {
    clear();
    SynthChannel& c = voice(0, 0, 0, -4096);
    c.position = 2;
    c.positionFraction = static_cast<uint16_t>(f);
    render(c, 1, 3);
    ASSERT_GE(left(0), -32768);
    ASSERT_LE(left(0), 32767);
  }
}

// The fixed seed makes samples, positions and fractions the same on every run, so a failure can be
// repeated.
TEST_F(Renderer, CubicMatchesItsFixedPointDefinition) {
  std::vector<int16_t> data(4096);
  uint32_t seed = 12345;
  for (int16_t& v : data) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>(seed >> 16);
  }
  SongBuilder b;
  b.sample(0, data);
  load(b);
  const int16_t* s = t.song->samples.items[0]->data;
  for (int32_t k = 0; k < 3000; ++k) {
    seed = seed * 1103515245u + 12345u;
    // Positions run from 1 to 4000, which keeps the neighbours p - 1 to p + 2 inside the 4096
    // samples.
    const int32_t p = 1 + static_cast<int32_t>((seed >> 8) % 4000);
    const uint16_t f = static_cast<uint16_t>(seed * 2654435761u >> 16);
    clear();
    SynthChannel& c = voice(0, 0, 0, -4096);
    c.position = p;
    c.positionFraction = f;
    render(c, 1, 3);
    // The fixed-point steps as written, the division by three taken from the thirds table.
    ASSERT_EQ(left(0), test::referenceCubic(*t.d().tables, s[p - 1], s[p], s[p + 1], s[p + 2], f))
        << "at " << p << " fraction " << f;
  }
}

// Per frame the volume moves by 96 and the pan by 16, so ten frames give 960 and 160. In frame 0
// the left gain is (4080 * 96) >> 13 = 47, which turns 16384 into 11.
TEST_F(Renderer, RampingModeMovesVolumeAndPanBySmallSteps) {
  SongBuilder b;
  b.sample(0, std::vector<int16_t>(64, 16384), LOOP_FORWARD, 0, 64);
  load(b);
  SynthChannel& c = voice(0, 0, 0x10000, 4096, 0x10000);
  c.currentVolume = 0;
  c.currentPan = 0;
  EXPECT_EQ(render(c, 10, 7), 1);
  EXPECT_EQ(c.currentVolume, 960);
  EXPECT_EQ(c.currentPan, 160);
  // Frame 0 already used the first step of the ramp.
  EXPECT_EQ(left(0), (16384 * (((4096 - 16) * 96) >> 13)) >> 16);

  // Fading out to nothing still mixes while the ramp runs, but no longer counts as audible.
  clear();
  // The volume stands at 960 after the first ramp, so ten frames of 96 bring it down to exactly 0.
  c.finalVolume = 0;
  EXPECT_EQ(render(c, 10, 7), 0);
  EXPECT_EQ(c.currentVolume, 0);
  EXPECT_GT(right(0), 0);
}

// The distance between the two pans does not fit in 32 bits, yet the ramp must still move the
// right way. After 64 frames it has gained only 1024 and lies far below -4096, so the gain has to
// be limited to full left.
TEST_F(Renderer, RampingModeCopesWithPansFarOutside) {
  SongBuilder b;
  b.sample(0, std::vector<int16_t>(64, 16384), LOOP_FORWARD, 0, 64);
  load(b);
  SynthChannel& c = voice(0, 0, 0x10000, 0x7FFFFF00, 0x10000);
  c.currentVolume = 0x10000;
  c.currentPan = -0x7FFFFF00;
  EXPECT_EQ(render(c, 64, 7), 1);
  EXPECT_EQ(c.currentPan, -0x7FFFFF00 + 64 * 16);
  EXPECT_EQ(left(63), 16384) << "still full left";
  EXPECT_EQ(right(63), 0);
}

// With volume 0 the channel still advances: 3 frames reach position 3, and 3 more pass the end at
// 5 and clear the keys.
TEST_F(Renderer, SilentWalkKeepsTimeWithoutMixing) {
  SongBuilder b;
  b.sample(0, {1, 2, 3, 4, 5});
  load(b);
  SynthChannel& c = voice(0, 0, 0x10000, 0, 0);
  EXPECT_EQ(render(c, 3), 0);
  EXPECT_EQ(c.position, 3);
  EXPECT_EQ(left(0), 0);
  render(c, 3);
  EXPECT_EQ(c.keyFlags, 0);
}

TEST_F(Renderer, ChannelWithoutSampleDataChangesNothing) {
  SongBuilder b;
  b.sampleInfo(0, 100);  // no data chunk
  load(b);
  SynthChannel& c = voice(0, 0, 0x10000);
  c.position = 7;
  EXPECT_EQ(render(c, 10), 0);
  EXPECT_EQ(c.position, 7);
  EXPECT_EQ(c.keyFlags, KEY_SOUNDING | KEY_HELD);
}

// A one-shot placed before or behind its data stops, while a looped sample finds its way back and
// plays on. The modes include the cubic ones, which also read neighbouring samples.
TEST_F(Renderer, PositionsPutOutsideTheSampleNeverReadOutsideIt) {
  SongBuilder b;
  b.sample(0, {1, 2, 3, 4});
  b.sample(1, {1, 2, 3, 4, 5, 6}, LOOP_FORWARD, 2, 6);
  b.sample(2, {1, 2, 3, 4, 5, 6}, LOOP_PING_PONG, 2, 6);
  load(b);
  struct Case {
    int32_t sample, position;
    bool sounds;
  } cases[] = {{0, 1000000, false}, {0, -5, false}, {1, 0x0FFFFFFF, true},
               {1, -7, true}, {2, 0x0FFFFFFF, true}, {2, -100, true}};
  for (const Case& k : cases) {
    for (int32_t mode : {0, 1, 3, 7}) {
      // Arms the channel again for each mode, since a one-shot case has cleared the key flags in
      // the pass before.
      SynthChannel& c = voice(0, k.sample, 0x18000);
      c.position = k.position;
      render(c, 16, mode);
      EXPECT_EQ(c.keyFlags != 0, k.sounds) << k.sample << " at " << k.position;
      if (k.sounds) {
        EXPECT_GE(c.position, 0);
        EXPECT_LT(c.position, c.sampleLength);
      }
    }
  }
}

// With both offsets 0 the arpeggio still switches steps, 1024 / 882 = 1 time in this block, but
// each switch must yield the same step and leave mix and position as in the plain render.
TEST_F(Renderer, ArpeggioWithZeroOffsetsSoundsLikeThePlainRenderer) {
  SongBuilder b;
  std::vector<int16_t> data(3000);
  for (int32_t i = 0; i < 3000; ++i) data[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  b.sample(0, data, LOOP_FORWARD, 100, 3000);
  load(b);
  for (int32_t mode : {0, 1, 2, 3, 7}) {
    clear();
    SynthChannel& plain = voice(0, 0, 0x1C000);
    plain.finalPitch = ROOT_PITCH + 700;
    // Replaces the step given to voice with the one for the final pitch. The arpeggio channel goes
    // through the same conversion.
    pitchToStep(plain);
    render(plain, 1024, mode);
    std::vector<int32_t> expected(t.d().mixBuffer, t.d().mixBuffer + 2048);

    clear();
    SynthChannel& arp = voice(1, 0, 0x1C000);
    arp.finalPitch = ROOT_PITCH + 700;
    arp.arpeggio = {1, 0, 0, 0, 0};
    pitchToStep(arp);
    render(arp, 1024, mode, true);
    EXPECT_EQ(std::vector<int32_t>(t.d().mixBuffer, t.d().mixBuffer + 2048), expected) << mode;
    EXPECT_EQ(arp.position, plain.position);
    EXPECT_EQ(arp.arpeggio.stepIndex, (1024 / t.d().arpeggioStepSamples) % 3);
  }
}

TEST_F(Renderer, ArpeggioStepsThroughItsThreePitches) {
  SongBuilder b;
  b.sample(0, std::vector<int16_t>(100, 1000), LOOP_FORWARD, 0, 100);
  load(b);
  SynthChannel& c = voice(0, 0, 0);
  c.finalPitch = ROOT_PITCH;
  // The last two values are pitch offsets at 256 units a semitone: 4 and 7 semitones, a major
  // chord on the root.
  c.arpeggio = {1, 0, 0, 4 * 256, 7 * 256};
  pitchToStep(c);
  const int32_t span = t.d().arpeggioStepSamples;
  ASSERT_EQ(span, 882);
  // One frame short of the span the first pitch still holds. The next frame completes 882, moves
  // to index 1 and resets the counter.
  render(c, span - 1, 0, true);
  EXPECT_EQ(c.arpeggio.stepIndex, 0);
  EXPECT_EQ(c.stepInteger, 1);
  render(c, 1, 0, true);
  EXPECT_EQ(c.arpeggio.stepIndex, 1);
  EXPECT_EQ(c.arpeggio.counter, 0);
  const uint32_t majorThird = c.stepTable[4 * 256];
  EXPECT_EQ((uint32_t{c.stepInteger} << 16) | c.stepFraction, majorThird);
  render(c, span, 0, true);
  EXPECT_EQ(c.arpeggio.stepIndex, 2);
  render(c, span, 0, true);
  EXPECT_EQ(c.arpeggio.stepIndex, 0);
}

// The table covers one octave of 3072 units and whole octaves become shifts. One unit below the
// root is therefore entry 3071 of the octave below, shifted right by 1.
TEST_F(Renderer, PitchToStepAcrossOctaves) {
  SongBuilder b;
  b.sample(0, {0, 0, 0, 0});
  load(b);
  SynthChannel& c = voice(0, 0, 0);
  const uint32_t base = c.stepTable[0];
  ASSERT_EQ(base, 0x10000u);  // 44100 Hz sample, 44100 Hz output, tuning 440
  struct Case {
    int32_t pitch;
    uint32_t step;
  } cases[] = {
      {ROOT_PITCH, base},
      {ROOT_PITCH + 3072, base << 1},
      {ROOT_PITCH + 3 * 3072 + 100, c.stepTable[100] << 3},
      {ROOT_PITCH - 3072, base >> 1},
      {ROOT_PITCH - 1, c.stepTable[3071] >> 1},
      {ROOT_PITCH - 31 * 3072, base >> 31},
      // More than 32 octaves down is no movement at all.
      {ROOT_PITCH - 32 * 3072 - 5, 0},
      {-0x7FFFFFFF, 0},
      {0x7FFFFFFF, 0},
  };
  for (const Case& k : cases) {
    c.finalPitch = k.pitch;
    pitchToStep(c);
    EXPECT_EQ((uint32_t{c.stepInteger} << 16) | c.stepFraction, k.step) << k.pitch;
  }
}

// A 22050 Hz sample at 44100 Hz output advances half a sample per frame, 0x8000. Entry 1536 is
// half an octave up, a factor of the square root of two, truncated to 46340.
TEST_F(Renderer, StepTablesFollowRateAndTuning) {
  SongBuilder b;
  b.sampleInfo(0, 4, 0, 0, 0, 0x10000, 0, 22050u << 16);
  b.sampleData(0, {0, 0, 0, 0});
  load(b);
  const Sample* s = t.song->samples.items[0];
  EXPECT_EQ(s->stepTable[0], 0x8000u);
  EXPECT_EQ(s->stepTable[1536], static_cast<uint32_t>(std::sqrt(2.0) * 0x8000));
  // Doubling the tuning from 440 to 880 doubles the steps. The same sample pointer is read again,
  // so the table must be refilled within the loaded sample.
  t.cmd(MUSIC_SET_TUNING, 880 * 65536);
  EXPECT_EQ(s->stepTable[0], 0x10000u);
}

}  // namespace
}  // namespace zev
