// Once per tick every channel works out what is heard: envelopes, key fade, LFOs, the
// instrument's vibrato and tremolo, and the master volume; and the set-up that feeds it.
#include <limits>

#include "music/music_driver.h"
#include "music/sequencer_helpers.h"

namespace zev {

namespace {

constexpr int32_t PHASE_MASK = WAVEFORM_LENGTH - 1;
constexpr int32_t WAVE_CODE_RANDOM4 = 0x7FFD;
constexpr int32_t WAVE_CODE_RANDOM3 = 0x7FFE;
constexpr int32_t WAVE_CODE_RANDOM7 = 0x7FFF;

// An empty envelope reads as 0, and an index past the end reads the last value: with 5 values,
// index 9 gives values[4].
int32_t envelopeValue(const Envelope& e, int32_t index) {
  if (e.valueCount <= 0) return 0;
  if (index < 0) index = 0;
  if (index >= e.valueCount) index = e.valueCount - 1;
  return e.values[index];
}

int32_t wave(const MusicDriver& d, int32_t waveform, int32_t phase) {
  // Clamping the waveform and masking the phase keep both subscripts inside the table, whatever
  // the channel holds.
  return d.tables->waveforms[clampValue(waveform, 0, WAVEFORM_COUNT - 1)][phase & PHASE_MASK];
}

// Added as unsigned so that overflow wraps instead of being undefined. The mask works only while
// WAVEFORM_LENGTH is a power of two. A negative speed runs backwards: phase 0 with speed -1 lands
// on the last entry.
int32_t advancePhase(int32_t phase, int32_t speed) {
  return static_cast<int32_t>((static_cast<uint32_t>(phase) + static_cast<uint32_t>(speed)) &
                              PHASE_MASK);
}

// The instrument modulations fade in: the ramp climbs to unity and scales the depth meanwhile.
int32_t rampedDepth(InstrumentLfo& lfo) {
  if (lfo.rampLevel < UNITY) {
    lfo.rampLevel = saturate(int64_t{lfo.rampLevel} + lfo.rampSpeed);
    if (lfo.rampLevel > UNITY) lfo.rampLevel = UNITY;
  }
  // At a ramp level of 0x8000 a depth of 1000 counts as 500.
  if (lfo.rampLevel < UNITY) return static_cast<int32_t>((int64_t{lfo.depth} * lfo.rampLevel) >> 16);
  return lfo.depth;
}

bool isRandomCode(int32_t code) {
  return code == WAVE_CODE_RANDOM4 || code == WAVE_CODE_RANDOM3 || code == WAVE_CODE_RANDOM7;
}

// An instrument's waveform code; a random choice is written back so that it stays the same.
int32_t instrumentWaveform(MusicDriver& d, InstrumentModulation& m) {
  // The modulation belongs to the song's instrument, so a random pick written back also holds for
  // other channels that load the same instrument later.
  int32_t code = m.waveform & ~0x8000;
  int32_t wave = resolveWaveform(d, code);
  if (isRandomCode(code)) m.waveform = wave;
  return wave;
}

}  // namespace

// Plain waveform numbers pass through, the three random codes draw one, and an unknown code yields
// WAVEFORM_UNCHANGED. Bit 0x8000 is ignored in the choice.
int32_t resolveWaveform(MusicDriver& d, int32_t code) {
  code &= ~0x8000;
  if (code >= 0 && code < WAVEFORM_COUNT) return code;
  if (code == WAVE_CODE_RANDOM4) {
    static const int32_t choice[4] = {WAVE_SINE, WAVE_RAMP_UP, WAVE_RAMP_DOWN, WAVE_SQUARE};
    return choice[randomDraw(d) & 3];
  }
  if (code == WAVE_CODE_RANDOM3) {
    static const int32_t choice[3] = {WAVE_SINE, WAVE_RAMP_DOWN, WAVE_SQUARE};
    return choice[randomDraw(d) % 3];
  }
  if (code == WAVE_CODE_RANDOM7) return static_cast<int32_t>(randomDraw(d) % 7);
  return WAVEFORM_UNCHANGED;
}

// The sustain loop takes precedence while the key is held; after release the ordinary loop
// applies. With sustain from 4 to 8, index 7 steps to 8 and returns to 4. Equal sustain points
// hold a single value. Without a loop the index stops on the last point.
int32_t advanceEnvelope(const Envelope& e, int32_t index, bool keyHeld) {
  int32_t next = index + 1;
  if ((e.flags & ENVELOPE_SUSTAIN) && keyHeld) {
    if (next >= e.sustainEnd) next = e.sustainStart;
  } else if ((e.flags & ENVELOPE_LOOP) && next >= e.loopEnd) {
    next = e.loopStart;
  }
  return next < e.length ? next : index;
}

// Works out pitch, then volume, then pan, and combines them into the final values. An LFO on the
// channel itself outranks the instrument's vibrato or tremolo, and the period LFO runs only when
// neither kind of pitch modulation does.
void updateChannel(MusicDriver& d, SynthChannel& c) {
  const bool keyHeld = (c.keyFlags & KEY_HELD) != 0;

  int64_t p = c.pitch;
  if (c.pitchLfo.on) {
    c.pitchLfo.phase = advancePhase(c.pitchLfo.phase, c.pitchLfo.speed);
    p += (int64_t{wave(d, c.pitchLfo.waveform, c.pitchLfo.phase)} * c.pitchLfo.depth) >> 16;
  } else if (c.vibrato.enabled) {
    int32_t depth = rampedDepth(c.vibrato);
    // Vibrato has no phase or waveform of its own: it borrows those of pitchLfo, which
    // loadInstrument prepares.
    c.pitchLfo.phase = advancePhase(c.pitchLfo.phase, c.vibrato.speed);
    if (c.vibrato.rampLevel != 0) {
      p += (int64_t{wave(d, c.pitchLfo.waveform, c.pitchLfo.phase)} * depth) >> 16;
    }
  } else if (c.periodLfo.on) {
    c.periodLfo.phase = advancePhase(c.periodLfo.phase, c.periodLfo.speed);
    int64_t q = c.period +
                ((int64_t{wave(d, c.periodLfo.waveform, c.periodLfo.phase)} * c.periodLfo.depth) >> 16);
    // Keeps the subscript within 1 to 16383. The table's pitch then replaces the channel's pitch
    // instead of being added to it.
    q = q < 1 ? 1 : q > 16383 ? 16383 : q;
    p = d.tables->periodPitch[q];
  }
  // The limits come before the envelope, so the envelope may carry the pitch beyond them.
  if (p < c.pitchMin) {
    p = c.pitchMin;
  } else if (p > c.pitchMax) {
    p = c.pitchMax;
  }
  if (c.pitchEnvelope != nullptr) {
    // Read before the index moves, so that the first point is heard on the first tick.
    c.pitchEnvValue = envelopeValue(*c.pitchEnvelope, c.pitchEnvIndex);
    c.pitchEnvIndex = advanceEnvelope(*c.pitchEnvelope, c.pitchEnvIndex, keyHeld);
    p += c.pitchEnvValue;
  }
  c.finalPitch = saturate(p);

  int64_t v;
  bool clampVolume = true;
  if (c.volumeLfo.on) {
    c.volumeLfo.phase = advancePhase(c.volumeLfo.phase, c.volumeLfo.speed);
    v = int64_t{scaleSigned(wave(d, c.volumeLfo.waveform, c.volumeLfo.phase), c.volumeLfo.depth)} +
        c.volume;
  } else if (c.tremolo.enabled) {
    int32_t depth = rampedDepth(c.tremolo);
    c.volumeLfo.phase = advancePhase(c.volumeLfo.phase, c.tremolo.speed);
    int32_t g = UNITY;
    if (c.tremolo.rampLevel != 0) {
      // Tremolo only lowers the volume. A wave value of UNITY leaves the gain at UNITY, and one of
      // -UNITY lowers it by the full depth.
      g = UNITY - gainMul((UNITY - wave(d, c.volumeLfo.waveform, c.volumeLfo.phase)) >> 1, depth);
    }
    v = gainMul(c.volume, g);
  } else {
    v = c.volume;
    // An unmodulated volume skips the channel's limits.
    clampVolume = false;
  }
  if (clampVolume) {
    if (v < 0) {
      v = 0;
    } else if (v < c.volumeMin) {
      v = c.volumeMin;
    } else if (v > c.volumeMax) {
      v = c.volumeMax;
    }
  }

  // Without a volume envelope the key fade does not run, and volumeEnvValue keeps what it had,
  // UNITY after loadInstrument.
  if (c.volumeEnvelope != nullptr) {
    c.volumeEnvValue = gainMul(envelopeValue(*c.volumeEnvelope, c.volumeEnvIndex), c.keyFade);
    c.volumeEnvIndex = advanceEnvelope(*c.volumeEnvelope, c.volumeEnvIndex, keyHeld);
    if (!keyHeld) {
      // Lowered after use, so the first tick after release still sounds with the old fade level.
      c.keyFade = saturate(int64_t{c.keyFade} - c.keyFadeSpeed);
      if (c.keyFade < 0) c.keyFade = 0;
    }
  }

  if (c.panEnvelope != nullptr) {
    c.panEnvValue = envelopeValue(*c.panEnvelope, c.panEnvIndex);
    c.panEnvIndex = advanceEnvelope(*c.panEnvelope, c.panEnvIndex, keyHeld);
    // The envelope is scaled by the room left to the edge, so it cannot push a centred sound and a
    // far one equally. Pan 3072 leaves 1024, and an envelope value of 2048 then adds 512, giving
    // 3584.
    int64_t away = 4096 - (c.pan < 0 ? -int64_t{c.pan} : int64_t{c.pan});
    c.finalPan = saturate(c.pan + (int64_t{c.panEnvValue} * away) / 4096);
  } else {
    c.finalPan = c.pan;
  }

  c.finalVolume = gainMul3(d.masterVolume, saturate(v), c.volumeEnvValue);
  // A channel marked UNSET_LEVEL takes this tick's result as its current level at once.
  if (c.currentVolume == UNSET_LEVEL) c.currentVolume = c.finalVolume;
  if (c.currentPan == UNSET_LEVEL) c.currentPan = c.finalPan;
  pitchToStep(c);
}

void loadInstrument(MusicDriver& d, SynthChannel& c, int32_t index) {
  // Naming the same instrument again changes nothing, so its envelopes run on; restartModulation
  // is what rewinds them.
  if (index == c.instrumentIndex) return;
  c.instrumentIndex = index;
  Instrument* instrument = d.song != nullptr ? d.song->instruments.at(index) : nullptr;
  if (instrument == nullptr) {
    c.instrument = nullptr;
    return;
  }
  c.instrument = instrument;
  c.keyFadeSpeed = instrument->fadeOutSpeed;
  c.volumeEnvelope = instrument->volumeEnvelope;
  c.volumeEnvIndex = 0;
  c.volumeEnvValue = UNITY;
  c.pitchEnvelope = instrument->pitchEnvelope;
  c.pitchEnvIndex = 0;
  c.pitchEnvValue = 0;
  c.panEnvelope = instrument->panEnvelope;
  c.panEnvIndex = 0;
  c.panEnvValue = 0;
  c.pitchLfo.phase = 0;

  c.vibrato.enabled = static_cast<uint16_t>(instrument->vibrato.enabled);
  c.vibrato.depth = instrument->vibrato.depth;
  c.vibrato.speed = instrument->vibrato.speed;
  c.vibrato.rampSpeed = instrument->vibrato.rampSpeed;
  int32_t wave = instrumentWaveform(d, instrument->vibrato);
  // A negative result leaves the channel's present waveform in use.
  if (wave >= 0) c.pitchLfo.waveform = wave;

  c.tremolo.enabled = static_cast<uint16_t>(instrument->tremolo.enabled);
  c.tremolo.depth = instrument->tremolo.depth;
  c.tremolo.speed = instrument->tremolo.speed;
  c.tremolo.rampSpeed = instrument->tremolo.rampSpeed;
  wave = instrumentWaveform(d, instrument->tremolo);
  if (wave >= 0) c.volumeLfo.waveform = wave;
}

// A ramp level of 0 makes vibrato and tremolo fade in afresh. The key fade is not touched.
void restartModulation(SynthChannel& c) {
  c.volumeEnvIndex = 0;
  c.pitchEnvIndex = 0;
  c.panEnvIndex = 0;
  c.vibrato.rampLevel = 0;
  c.pitchLfo.phase = 0;
  c.periodLfo.phase = 0;
  c.volumeLfo.phase = 0;
}

void selectSample(MusicDriver& d, SynthChannel& c, int32_t index) {
  c.sampleIndex = index;
  const Sample* s = d.song != nullptr ? d.song->samples.at(index) : nullptr;
  if (s == nullptr) {
    c.sampleData = nullptr;
    c.sampleLength = 0;
    c.stepTable = nullptr;
    c.loopMode = 0;
  } else {
    c.sampleData = s->data;
    c.sampleLength = s->length;
    if (s->loopMode & (LOOP_FORWARD | LOOP_PING_PONG)) {
      c.loopMode = s->loopMode;
      c.loopStart = s->loopStart;
      c.loopEnd = s->loopEnd;
      c.loopLength = s->loopLength;
    } else {
      c.loopMode = 0;
      c.loopStart = 0;
      // Puts the loop end beyond reach for a sample that does not loop; loopMode 0 goes with it.
      c.loopEnd = std::numeric_limits<int32_t>::max();
      c.loopLength = 0;
    }
    c.defaultVolume = s->defaultVolume;
    c.defaultPan = s->defaultPan;
    c.rootPitch = s->rootPitch;
    c.stepTable = s->stepTable;
  }
  // Cleared for a missing sample too, so no position from the former sample carries over into the
  // next one.
  c.position = 0;
  c.positionFraction = 0;
  c.stepInteger = 0;
  c.stepFraction = 0;
}

}  // namespace zev
