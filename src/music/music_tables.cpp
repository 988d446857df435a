/*
 * Computes the synthesizer's lookup tables once, from formulas. The integer tables are first
 * written as big-endian bytes into a scratch buffer and then decoded into a new MusicTables; the
 * pitch ratios and thirds are computed straight into it. The generator and the loader must agree
 * on the layout: periods first, then the waveforms one after another.
 */
#include "music/music_tables.h"

#include <cmath>
#include <numbers>

#include "common/endian.h"
#include "common/memory.h"

namespace zev {

namespace {

// Halving the period raises the pitch by 3072, one octave: period 2048 gives 14561 and period 1024
// gives 17633. Period 0 is handled apart because its logarithm is not finite.
int32_t periodPitchRule(int32_t i) {
  if (i == 0) return 0;
  return static_cast<int32_t>(std::floor(48353.73412 - 3072.0 * std::log2(static_cast<double>(i))));
}

int32_t waveformRule(int32_t wave, int32_t i) {
  switch (wave) {
    case WAVE_SINE: {
      // The first half is rounded to nearest and the second cut toward zero, so the halves are not
      // exact mirrors: i = 10 gives 4019, i = 522 gives -4018.
      double x = 65536.0 * std::sin(2.0 * std::numbers::pi * i / WAVEFORM_LENGTH);
      return static_cast<int32_t>(i < 512 ? std::floor(x + 0.5) : std::trunc(x));
    }
    case WAVE_TRIANGLE:
      if (i <= 256) return 256 * i;
      // The three pieces meet at the peaks, 65536 at i = 256 and -65536 at i = 768. The last entry
      // is -256, one step before the 0 that starts the next cycle.
      if (i <= 768) return 65536 - 256 * (i - 256);
      return -65536 + 256 * (i - 768);
    case WAVE_RAMP_UP:
      return -65536 + 128 * i;
    case WAVE_RAMP_DOWN:
      return 65536 - 128 * i;
    case WAVE_SQUARE:
      return i < 512 ? 65536 : -65536;
    case WAVE_PULSE_POSITIVE:
      return i < 512 ? 65536 : 0;
    default:
      return i < 512 ? 0 : -65536;
  }
}

}  // namespace

void generateConstantData(uint8_t* out) {
  for (int32_t i = 0; i < PERIOD_COUNT; ++i) {
    writeBe32(out + 4 * i, static_cast<uint32_t>(periodPitchRule(i)));
  }
  uint8_t* waves = out + 4 * PERIOD_COUNT;
  for (int32_t w = 0; w < WAVEFORM_COUNT; ++w) {
    for (int32_t i = 0; i < WAVEFORM_LENGTH; ++i) {
      writeBe32(waves + 4 * (w * WAVEFORM_LENGTH + i), static_cast<uint32_t>(waveformRule(w, i)));
    }
  }
}

void loadTablesFromConstantData(MusicTables& tables, const uint8_t* constantData) {
  for (int32_t i = 0; i < PERIOD_COUNT; ++i) {
    tables.periodPitch[i] = static_cast<int32_t>(readBe32(constantData + 4 * i));
  }
  const uint8_t* waves = constantData + 4 * PERIOD_COUNT;
  for (int32_t w = 0; w < WAVEFORM_COUNT; ++w) {
    for (int32_t i = 0; i < WAVEFORM_LENGTH; ++i) {
      tables.waveforms[w][i] =
          static_cast<int32_t>(readBe32(waves + 4 * (w * WAVEFORM_LENGTH + i)));
    }
  }
  for (int32_t k = 0; k < PITCH_RATIO_COUNT; ++k) {
    // Covers a single octave, from 1.0 up to just below 2.0; k = 1536 gives about 1.414.
    tables.pitchRatio[k] = std::exp2(static_cast<double>(k) / PITCH_RATIO_COUNT);
  }
  for (int32_t i = -THIRDS_OFFSET; i < THIRDS_OFFSET; ++i) {
    // Rounds to nearest, unlike integer division: 2 becomes 1, not 0. The extreme, -65536, gives
    // -21845, which fits 16 bits.
    tables.thirds[i + THIRDS_OFFSET] = static_cast<int16_t>(std::lround(i / 3.0));
  }
}

MusicTables* createMusicTables() {
  auto* tables = static_cast<MusicTables*>(allocZeroed(sizeof(MusicTables)));
  auto* data = static_cast<uint8_t*>(allocZeroed(CONSTANT_DATA_BYTES));
  // One check covers both allocations, so whichever succeeded is released.
  if (tables == nullptr || data == nullptr) {
    freeZeroed(tables);
    freeZeroed(data);
    return nullptr;
  }
  generateConstantData(data);
  loadTablesFromConstantData(*tables, data);
  freeZeroed(data);
  return tables;
}

void freeMusicTables(MusicTables* tables) { freeZeroed(tables); }

}  // namespace zev
