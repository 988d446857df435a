// The generated constant tables, the gain arithmetic and the driver's random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/endian.h"
#include "music/music_driver.h"
#include "music/music_tables.h"
#include "music_fixture.h"

namespace zev {
namespace {

// Frees the tables when a test ends, also when a failed ASSERT returns early. A null pointer never
// reaches it.
struct TablesDeleter {
  void operator()(MusicTables* t) const { freeMusicTables(t); }
};
using TablesPtr = std::unique_ptr<MusicTables, TablesDeleter>;

TEST(MusicTables, PeriodPitchSpotValues) {
  TablesPtr t(createMusicTables());
  ASSERT_NE(t, nullptr);
  // Halving a period adds 3072 to the pitch, which is one octave: 1712 gives 15355 and 856 gives
  // 18427. Entry 0 holds 0, below entry 1, so the ordering loop starts by comparing entry 2 with
  // entry 1.
  struct Case {
    int32_t period, pitch;
  } cases[] = {{0, 0}, {1, 48353}, {1712, 15355}, {16383, 5346}, {2, 45281}, {856, 18427}};
  for (const Case& c : cases) EXPECT_EQ(t->periodPitch[c.period], c.pitch) << c.period;
  // Larger periods are lower pitches.
  for (int32_t i = 2; i < PERIOD_COUNT; ++i) ASSERT_LE(t->periodPitch[i], t->periodPitch[i - 1]);
}

TEST(MusicTables, WaveformRules) {
  TablesPtr t(createMusicTables());
  ASSERT_NE(t, nullptr);
  // Full scale is 65536 over 1024 entries, so the triangle moves by 256 an entry and the ramps by
  // 128: ramp up ends at -65536 + 1023 * 128 = 65408.
  struct Case {
    int32_t wave, index, value;
  } cases[] = {
      {WAVE_SINE, 0, 0},           {WAVE_SINE, 256, 65536},      {WAVE_SINE, 512, 0},
      {WAVE_SINE, 768, -65536},    {WAVE_SINE, 1, 402},          {WAVE_SINE, 511, 402},
      // From 512 on the sine is truncated toward zero, not rounded.
      {WAVE_SINE, 513, -402},      {WAVE_SINE, 1023, -402},
      {WAVE_TRIANGLE, 0, 0},       {WAVE_TRIANGLE, 128, 32768},  {WAVE_TRIANGLE, 256, 65536},
      {WAVE_TRIANGLE, 512, 0},     {WAVE_TRIANGLE, 768, -65536}, {WAVE_TRIANGLE, 1023, -256},
      {WAVE_RAMP_UP, 0, -65536},   {WAVE_RAMP_UP, 512, 0},       {WAVE_RAMP_UP, 1023, 65408},
      {WAVE_RAMP_DOWN, 0, 65536},  {WAVE_RAMP_DOWN, 1023, -65408},
      {WAVE_SQUARE, 511, 65536},   {WAVE_SQUARE, 512, -65536},
      {WAVE_PULSE_POSITIVE, 0, 65536}, {WAVE_PULSE_POSITIVE, 512, 0},
      {WAVE_PULSE_NEGATIVE, 0, 0},     {WAVE_PULSE_NEGATIVE, 1023, -65536},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t->waveforms[c.wave][c.index], c.value) << c.wave << "/" << c.index;
  }
  // Rounding halves up below 512 and truncating above can only differ by one from the exact value.
  for (int32_t i = 0; i < WAVEFORM_LENGTH; ++i) {
    double exact = 65536.0 * std::sin(2.0 * 3.14159265358979323846 * i / 1024.0);
    ASSERT_LE(std::fabs(t->waveforms[WAVE_SINE][i] - exact), 1.0) << i;
  }
}

TEST(MusicTables, ConstantDataIsBigEndianInItsLayout) {
  // Values take four bytes. The periods fill the first 65536 bytes and each waveform 4096 more, so
  // the seventh waveform starts at 65536 + 6 * 4096 = 90112.
  std::vector<uint8_t> data(CONSTANT_DATA_BYTES);
  generateConstantData(data.data());
  EXPECT_EQ(readBe32(data.data() + 4 * 1712), 15355u);
  EXPECT_EQ(static_cast<int32_t>(readBe32(data.data() + 65536 + 4 * 768)), -65536);  // sine
  EXPECT_EQ(readBe32(data.data() + 69632 + 4 * 256), 65536u);                         // triangle
  EXPECT_EQ(static_cast<int32_t>(readBe32(data.data() + 90112 + 4 * 1023)), -65536);  // last value
}

TEST(MusicTables, DerivedTables) {
  TablesPtr t(createMusicTables());
  ASSERT_NE(t, nullptr);
  EXPECT_DOUBLE_EQ(t->pitchRatio[0], 1.0);
  // The ratio doubles over 3072 entries, so the middle one is the square root of 2. The last entry
  // is one step short of 2.
  EXPECT_NEAR(t->pitchRatio[1536], std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(t->pitchRatio[3071] * std::exp2(1.0 / 3072), 2.0, 1e-12);
  struct Case {
    int32_t i, third;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {-1, 0}, {-2, -1}, {-65536, -21845}, {65535, 21845}};
  // The offset lets negative values index the table. Thirds round to the nearest: 2 gives 1 and -2
  // gives -1, where truncation would give 0.
  for (const Case& c : cases) EXPECT_EQ(t->thirds[c.i + THIRDS_OFFSET], c.third) << c.i;
}

TEST(MusicGains, GainMul) {
  // Gains have 16 fraction bits, and 0x10000 is unity. 0x20000 * 0x8000 already needs more than 32
  // bits before the shift, and results beyond unity are clamped to it.
  struct Case {
    int32_t a, b, result;
  } cases[] = {
      {0x10000, 0x10000, 0x10000}, {0x8000, 0x8000, 0x4000},  {0x10000, 0x6000, 0x6000},
      {0x20000, 0x8000, 0x10000},  {0x7FFFFFFF, 2, 0xFFFF},   {0x7FFFFFFF, 0x7FFFFFFF, 0x10000},
      {0, 0x7FFFFFFF, 0},          {1, 1, 0},
      // Negative gains stay within a unity of silence.
      {-0x10000, 0x8000, -0x8000}, {-0x7FFFFFFF, 0x7FFFFFFF, -0x10000},
  };
  for (const Case& c : cases) EXPECT_EQ(gainMul(c.a, c.b), c.result) << c.a << " * " << c.b;
  EXPECT_EQ(gainMul3(0x8000, 0x8000, 0x8000), 0x2000);
  EXPECT_EQ(gainMul3(1, 1, 0x10000), 0);
}

TEST(MusicGains, ScaleSigned) {
  struct Case {
    // A factor above unity counts as unity, so 200000 leaves 65536 unchanged. Halving -3 gives -1,
    // toward zero, where an arithmetic shift would give -2.
    int32_t a, b, result;
  } cases[] = {{0x10000, 0x8000, 0x8000}, {-0x10000, 0x8000, -0x8000}, {65536, 200000, 0x10000},
               {-65536, 200000, -0x10000}, {-3, 0x8000, -1}, {3, 0x8000, 1}};
  for (const Case& c : cases) EXPECT_EQ(scaleSigned(c.a, c.b), c.result) << c.a << " * " << c.b;
}

TEST(MusicRandom, SequenceFollowsTheSeed) {
  test::TestDriver one, two;
  one.d().randomSeed = two.d().randomSeed = 12345;
  // Lies outside the 24-bit range of a draw, so the first comparison cannot fail by chance.
  uint32_t previous = 0xFFFFFFFF;
  for (int i = 0; i < 100; ++i) {
    uint32_t a = randomDraw(one.d());
    ASSERT_EQ(a, randomDraw(two.d()));
    ASSERT_LT(a, 1u << 24);
    ASSERT_NE(a, previous);
    previous = a;
  }
  MusicDriver& d = one.d();
  d.randomSeed = 0;
  // From seed 0 the next seed is just the increment, 0x2021. The draw is that new seed without its
  // low four bits, 0x202.
  EXPECT_EQ(randomDraw(d), (0x2021u >> 4) & 0xFFFFFF);
  EXPECT_EQ(d.randomSeed, 0x2021u);
}

TEST(MusicRandom, DriversMadeInTheSameSecondDrawAlike) {
  test::TestDriver one, two;
  EXPECT_EQ(one.d().randomSeed, two.d().randomSeed);
  EXPECT_EQ(one.d().randomIncrement, 0x2021u);
  EXPECT_EQ(randomDraw(one.d()), randomDraw(two.d()));
}

}  // namespace
}  // namespace zev
