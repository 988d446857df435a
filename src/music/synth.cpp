// Channel state, gains, pitch to step conversion and the block's mix buffer.
#include <cmath>
#include <cstring>
#include <limits>

#include "common/status.h"
#include "music/music_driver.h"

namespace zev {

// Multiplies 16.16 gains: 0x8000 times 0x8000 gives 0x4000. The 64-bit product cannot overflow,
// and the shift rounds negative results down, not toward zero.
int32_t gainMul(int32_t a, int32_t b) {
  int64_t product = int64_t{a} * b;
  if (product >= (int64_t{1} << 32)) return UNITY;
  int64_t result = product >> 16;
  // Negative gains come only from song data; keep them within a unity of silence.
  return result < -UNITY ? -UNITY : static_cast<int32_t>(result);
}

// The first product is limited before c is applied, so the order of the arguments matters once a
// times b exceeds unity.
int32_t gainMul3(int32_t a, int32_t b, int32_t c) {
  int32_t t = gainMul(a, b);
  return t == 0 ? 0 : gainMul(t, c);
}

// Unlike gainMul this truncates toward zero: -3 times 0x8000 gives -1 here and -2 there.
int32_t scaleSigned(int32_t a, int32_t b) {
  double x = static_cast<double>(a) * b / 65536.0;
  if (x >= 65536.0) return UNITY;
  if (x <= -65536.0) return -UNITY;
  return static_cast<int32_t>(x);
}

// Advances a linear congruential generator and returns bits 4 to 27 of its new state, 0 to
// 0xFFFFFF. Each call moves the shared seed, so an extra or reordered draw changes all later ones.
uint32_t randomDraw(MusicDriver& driver) {
  driver.randomSeed = driver.randomSeed * 257u + driver.randomIncrement;
  return (driver.randomSeed >> 4) & 0xFFFFFFu;
}

// Needs driver.tables loaded first. The results depend on the output rate, the tuning and the
// sample rates, so a change to one of them calls for a rebuild. Without a song or an output rate
// it returns with stepTablesValid untouched.
void buildStepTables(MusicDriver& driver) {
  if (driver.song == nullptr || driver.outputRate == 0) return;
  const double tuning = driver.tuning / 65536.0;
  for (int32_t i = 0; i < driver.song->samples.count; ++i) {
    Sample* sample = driver.song->samples.items[i];
    if (sample == nullptr || sample->stepTable == nullptr) continue;
    // A sample at half the output rate, tuned to 440, gets a factor of 32768, which is half a
    // source frame per output frame in 16.16.
    double factor = static_cast<double>(sample->rate) / static_cast<double>(driver.outputRate) *
                    (tuning / 440.0) * 65536.0;
    for (int32_t k = 0; k < STEP_TABLE_SIZE; ++k) {
      double step = std::trunc(driver.tables->pitchRatio[k] * factor);
      // Rates far outside any playable range saturate instead of wrapping.
      if (!(step >= 0.0)) step = 0.0;
      if (step > 4294967295.0) step = 4294967295.0;
      sample->stepTable[k] = static_cast<uint32_t>(step);
    }
  }
  driver.stepTablesValid = true;
}

// Only the tremolo settings and the enabled field survive a reset.
void resetChannel(MusicDriver&, SynthChannel& c) {
  InstrumentLfo tremolo = c.tremolo;
  uint16_t enabled = c.enabled;
  // This also clears stepTable, so pitchToStep leaves the step at zero until a table is set.
  std::memset(&c, 0, sizeof c);
  c.tremolo = tremolo;
  c.enabled = enabled;
  // Zero would name the first entry of a list, so -1 stands for none.
  c.instrumentIndex = -1;
  c.sampleIndex = -1;
  c.defaultVolume = UNITY;
  c.rootPitch = ROOT_PITCH;
  c.volumeEnvValue = UNITY;
  c.volume = UNITY;
  c.volumeMax = UNITY;
  c.period = DEFAULT_PERIOD;
  c.periodMin = 1;
  c.periodMax = 16383;
  c.pitch = ROOT_PITCH;
  c.pitchMin = 256;
  c.pitchMax = 32512;
  c.finalVolume = UNITY;
  c.finalPitch = ROOT_PITCH;
  c.periodSlide.target = DEFAULT_PERIOD;
  c.pitchSlide.target = ROOT_PITCH;
  c.vibrato.rampLevel = UNITY;
  c.vibrato.rampSpeed = UNITY;
}

// The table spans one octave above the root pitch; other octaves come from shifting an entry. A
// distance of -1 uses the last entry halved, and STEP_TABLE_SIZE + 5 uses entry 5 doubled.
void pitchToStep(SynthChannel& c) {
  int64_t p = c.finalPitch;
  if (c.arpeggio.enabled) {
    if (c.arpeggio.stepIndex == 1) p += c.arpeggio.offset1;
    if (c.arpeggio.stepIndex == 2) p += c.arpeggio.offset2;
  }
  if (c.stepTable == nullptr) return;
  p -= c.rootPitch;
  uint32_t s;
  if (p < 0) {
    // Rounds up, so that adding the octaves back gives an index from 0 to STEP_TABLE_SIZE - 1.
    int64_t octaves = (-p + STEP_TABLE_SIZE - 1) / STEP_TABLE_SIZE;
    p += octaves * STEP_TABLE_SIZE;
    // Shifting a 32-bit value by 32 or more is undefined, hence the explicit zero.
    s = octaves >= 32 ? 0 : c.stepTable[p] >> octaves;
  } else {
    int64_t octaves = p / STEP_TABLE_SIZE;
    s = octaves >= 32 ? 0 : c.stepTable[p % STEP_TABLE_SIZE] << octaves;
  }
  c.stepInteger = static_cast<uint16_t>(s >> 16);
  c.stepFraction = static_cast<uint16_t>(s);
}

// Run this after renderMode changes and before renderChannel, which calls the stored pointers
// without checking them.
void selectRenderers(MusicDriver& driver) {
  driver.renderPlain = plainRenderer(driver.renderMode);
  driver.renderArpeggio = arpeggioRenderer(driver.renderMode);
}

int32_t renderChannel(MusicDriver& driver, SynthChannel& channel, int32_t offset, int32_t count) {
  ChannelRenderer render = channel.arpeggio.enabled ? driver.renderArpeggio : driver.renderPlain;
  return render(driver, channel, offset, count);
}

int32_t loadConstantTables(MusicDriver& driver) {
  // The tables are generated from their rules rather than read from a program resource.
  driver.tables = createMusicTables();
  return driver.tables != nullptr ? STATUS_OK : STATUS_NO_MEMORY;
}

void clearMix(MusicDriver& driver, int32_t frames) {
  std::memset(driver.mixBuffer, 0, sizeof(int32_t) * 2 * static_cast<std::size_t>(frames));
}

// Clamps symmetrically, so -32768 never comes out. A capture request of 1 or more copies just this
// block and is then set to -1; captureBuffer needs room for 2 * frames samples.
void finishBlock(MusicDriver& driver, int16_t* out, int32_t frames) {
  const bool capture = driver.captureRequest >= 1;
  if (capture) driver.captureRequest = -1;
  for (int32_t i = 0; i < 2 * frames; ++i) {
    int32_t v = driver.mixBuffer[i];
    if (v > 32767) v = 32767;
    if (v < -32767) v = -32767;
    out[i] = static_cast<int16_t>(v);
    if (capture) driver.captureBuffer[i] = static_cast<int16_t>(v);
  }
}

void updateMasterVolume(MusicDriver& driver) {
  // Comes first because the master volume is built from it.
  driver.userFadedVolume = gainMul(driver.fadeLevel, driver.userVolume);
  driver.masterVolume = gainMul(driver.songVolume, driver.userFadedVolume);
}

// Both inputs are 16.16, with tempoScale in percent. An output rate of 44100 at 100 percent and
// tempo 125 gives an effective rate of 44100 and 882 samples per tick.
void updateRates(MusicDriver& driver) {
  // Avoids a division by zero below.
  if (driver.tempoScale == 0) driver.tempoScale = 1;
  double rate = std::trunc((driver.outputRate / 65536.0) / (driver.tempoScale / 6553600.0));
  // A tempo scale near zero asks for more samples per tick than a count can hold.
  if (!(rate >= 0.0)) rate = 0.0;
  if (rate > std::numeric_limits<int32_t>::max()) rate = std::numeric_limits<int32_t>::max();
  driver.effectiveRate = static_cast<int32_t>(rate);
  driver.arpeggioStepSamples = driver.effectiveRate / 50;
  int64_t tempo = driver.tempo >= 1 ? driver.tempo : 125;
  int64_t perTick = int64_t{driver.effectiveRate} * 5 / (tempo * 2);
  // Zero samples per tick would let the block loop run forever without producing a frame.
  driver.samplesPerTick = perTick < 1 ? 1u : static_cast<uint32_t>(perTick);
}

}  // namespace zev
