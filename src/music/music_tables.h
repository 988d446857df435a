#pragma once
// The synthesizer's constant tables: period to pitch, the seven LFO waveforms, the octave of
// pitch ratios and the division by three used by the cubic renderers. They are generated from
// their rules at driver initialisation.

#include <cstdint>

namespace zev {

constexpr int32_t PERIOD_COUNT = 16384;
constexpr int32_t WAVEFORM_COUNT = 7;
constexpr int32_t WAVEFORM_LENGTH = 1024;
constexpr int32_t PITCH_RATIO_COUNT = 3072;
constexpr int32_t THIRDS_OFFSET = 65536;  // thirds[i + THIRDS_OFFSET] is i / 3 for -65536 <= i < 65536
constexpr uint32_t CONSTANT_DATA_BYTES = 94208;

enum Waveform : int32_t {
  WAVE_SINE = 0,
  WAVE_TRIANGLE = 1,
  WAVE_RAMP_UP = 2,
  WAVE_RAMP_DOWN = 3,
  WAVE_SQUARE = 4,
  WAVE_PULSE_POSITIVE = 5,
  WAVE_PULSE_NEGATIVE = 6,
};

struct MusicTables {
  int32_t periodPitch[PERIOD_COUNT];
  int32_t waveforms[WAVEFORM_COUNT][WAVEFORM_LENGTH];
  double pitchRatio[PITCH_RATIO_COUNT];
  int16_t thirds[2 * THIRDS_OFFSET];
};

// The constant data as the driver stores it: periodPitch then the seven waveforms, each value
// a big-endian signed 32-bit number (CONSTANT_DATA_BYTES bytes).
void generateConstantData(uint8_t* out);

// Fills the tables: the constant part decoded from constant data, then the derived tables.
void loadTablesFromConstantData(MusicTables& tables, const uint8_t* constantData);

// A new set of tables (released with freeMusicTables), or none when memory runs out.
MusicTables* createMusicTables();
void freeMusicTables(MusicTables* tables);

}  // namespace zev
