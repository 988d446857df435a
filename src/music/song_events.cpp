// The effects of the pattern events: song-wide moves, tempo and song volume, and the channel
// events for samples, keys, volume, pan, pitch, period, LFOs and the arpeggio.
#include "music/music_driver.h"
#include "music/sequencer_helpers.h"

namespace zev {

namespace {

// Applies one pattern event to the driver or to one of its channels. runEvent takes the class from
// the code's high byte: classes below 8 change song-wide state, the others need a valid channel
// and go to the volume, pan, pitch, period or sample handler. Codes without a case are ignored.
// The result is true only when the event has already moved the song to another position; deferred
// moves are just stored with a time one ROW later.
constexpr int32_t TARGET_MASK = 0x0FFFFFFF;
constexpr int32_t ROW = 256;
constexpr int32_t EVENT_CODE_LIMIT = 21 * 256;

// The top bit is a flag beside the target in the low 28 bits: for 0x111, 0x80000005 stops the
// effects and goes to order position 5.
bool stopBit(int32_t p) { return (static_cast<uint32_t>(p) & 0x80000000u) != 0; }

int32_t boundedVolume(const SynthChannel& c, int32_t v) {
  if (v < c.volumeMin) return c.volumeMin;
  if (v > c.volumeMax) return c.volumeMax;
  return v < 0 ? 0 : v;
}

// Takes 64 bits so that the current volume plus a parameter cannot overflow before saturation.
// updateMasterVolume gets only the driver, so the new value must be stored first.
void setSongVolume(MusicDriver& d, int64_t v) {
  int32_t value = saturate(v);
  if (value < d.songVolumeMin) {
    value = d.songVolumeMin;
  } else if (value > d.songVolumeMax) {
    value = d.songVolumeMax;
  } else if (value < 0) {
    value = 0;
  }
  d.songVolume = value;
  updateMasterVolume(d);
}

// Pitch is in 1/256 key steps, so 256 to 32512 covers keys 1 to 127. The slide target is
// overwritten too, so an event that sets a target must come after the one that sets the pitch.
void setPitch(SynthChannel& c, int64_t v, bool bounded) {
  int32_t value = saturate(v);
  if (bounded && value < c.pitchMin) {
    value = c.pitchMin;
  } else if (bounded && value > c.pitchMax) {
    value = c.pitchMax;
  } else {
    value = clampValue(value, 256, 32512);
  }
  c.pitch = value;
  c.pitchSlide.target = value;
}

void setPeriod(MusicDriver& d, SynthChannel& c, int64_t v, bool bounded) {
  int32_t value = saturate(v);
  if (bounded && value < c.periodMin) {
    value = c.periodMin;
  } else if (bounded && value > c.periodMax) {
    value = c.periodMax;
  } else {
    value = clampValue(value, 1, 16383);
  }
  // Bounds set by song events may lie outside the table.
  value = clampValue(value, 1, 16383);
  c.period = value;
  c.periodSlide.target = value;
  // The final clamp above keeps this table index within 1 to 16383. The pitch follows the period
  // here, while setPitch leaves the period alone.
  setPitch(c, d.tables->periodPitch[value], bounded);
}

void setWaveform(MusicDriver& d, ChannelLfo& lfo, int32_t code) {
  int32_t wave = resolveWaveform(d, code);
  if (wave != WAVEFORM_UNCHANGED) lfo.waveform = wave;
}

// The immediate moves share the lookup of the new position's pattern.
void moveNow(MusicDriver& d) {
  // The callers must set the order and tick position first, and nextEvent can be taken from
  // patternStart only after this lookup.
  lookUpPattern(d);
  d.nextEvent = d.patternStart;
}

bool runSongEvent(MusicDriver& d, int32_t code, int32_t p, int32_t time) {
  switch (code) {
    case 0x111: {
      if (stopBit(p)) stopEffects(d);
      int32_t target = p & TARGET_MASK;
      // Compared before orderPosition is overwritten. From position 12, a jump to 12 or 4 starts
      // the fade, a jump to 13 does not.
      if (target <= d.orderPosition) d.fading = true;
      d.orderPosition = target;
      d.tickPosition = 0;
      d.tickSamples = 0;
      moveNow(d);
      return true;
    }
    case 0x119:
      d.deferredJump = {saturate(int64_t{time} + ROW), p};
      break;
    case 0x131:
      d.rowDelay = p;
      break;
    case 0x141:
      // A count still running is kept, so meeting this event again inside the loop does not
      // restart it. A parameter of 3 stores 4.
      if (d.loopCounter < 1) d.loopCounter = saturate(int64_t{p} + 1);
      break;
    case 0x148:
      d.loopBack = {saturate(int64_t{time} + ROW), p};
      if (d.loopCounter < 1) d.loopCounter = 2;
      break;
    case 0x180:
      d.orderPosition = saturate(int64_t{d.orderPosition} + 1);
      d.tickSamples = 0;
      // Unlike 0x1F0, this enters the next order position part-way, at the tick position in the
      // parameter, and stops the effects whatever the top bit says.
      d.tickPosition = p & TARGET_MASK;
      lookUpPattern(d);
      stopEffects(d);
      d.nextEvent = d.patternStart;
      return true;
    case 0x188:
      d.deferredBreak = {saturate(int64_t{time} + ROW), p};
      break;
    case 0x1F0:
      if (stopBit(p)) stopEffects(d);
      d.orderPosition = saturate(int64_t{d.orderPosition} + 1);
      d.tickPosition = 0;
      d.tickSamples = 0;
      moveNow(d);
      return true;
    case 0x211:
      // A speed set here is at least 1, which keeps the factor speed - 1 in the volume LFO depth
      // from going negative.
      if (p > 0) d.speed = p;
      break;
    case 0x221:
      if (p >= 1) {
        d.tempo = p;
        updateRates(d);
      }
      break;
    case 0x401:
      setSongVolume(d, p);
      break;
    case 0x402:
      setSongVolume(d, int64_t{d.songVolume} + p);
      break;
    case 0x405:
      d.songVolumeMin = p;
      break;
    case 0x409:
      d.songVolumeMax = p;
      break;
    case 0x411:
      d.songVolumeSlide.step = p;
      break;
    case 0x415:
      d.songVolumeSlide.target = p;
      break;
    case 0x419:
      d.songVolumeSlide.mode = p;
      break;
    default:
      break;
  }
  return false;
}

void keyOn(SynthChannel& c, int32_t p) {
  if (p == 0) return;
  // Sample and position events must come before the key-on: without sample data, or with the
  // position at the sample's end, the flags are not set.
  if (c.sampleData == nullptr || c.position >= c.sampleLength) return;
  c.keyFlags = static_cast<uint16_t>(c.keyFlags | p);
  if (p & KEY_HELD) c.keyFade = UNITY;
}

void keyOff(SynthChannel& c, int32_t p) {
  c.keyFlags = static_cast<uint16_t>(c.keyFlags & ~p);
  // With a volume envelope the sounding flag survives the release, so the envelope can still shape
  // the note; without one the note ends here.
  if ((p & KEY_HELD) && c.volumeEnvelope == nullptr) c.keyFlags &= static_cast<uint16_t>(~KEY_SOUNDING);
}

void runSampleEvent(MusicDriver& d, SynthChannel& c, int32_t code, int32_t p) {
  switch (code) {
    case 0x801:
      if (c.sampleIndex != p) selectSample(d, c, p);
      break;
    case 0x811: {
      int32_t index = -1;
      // The pitch at this moment picks the sample, so it must be set first: 15488 >> 8 is key 60.
      // Without an instrument the index stays -1.
      if (c.instrument != nullptr) index = c.instrument->keyMap[(c.pitch >> 8) & 127].sampleIndex;
      if (index != c.sampleIndex) selectSample(d, c, index);
      break;
    }
    case 0x821:
      loadInstrument(d, c, p);
      break;
    case 0xA01:
      keyOn(c, p);
      break;
    case 0xA11:
      keyOff(c, p);
      break;
    case 0xC01:
      // The low 28 bits are the new position, and bit 30 separately asks for the modulation
      // restart. Playback turns forward, and the current levels are unset so that the old ones do
      // not carry over.
      c.position = p & TARGET_MASK;
      c.positionFraction = 0;
      c.loopMode &= ~LOOP_BACKWARD;
      c.currentVolume = UNSET_LEVEL;
      c.currentPan = UNSET_LEVEL;
      if (p & 0x40000000) restartModulation(c);
      break;
    case 0xC02:
      c.position = saturate(int64_t{c.position} + p / 2);
      c.positionFraction = 0;
      break;
    case 0xCFF:
      restartModulation(c);
      break;
    default:
      break;
  }
}

// Sub-code 0x41 fixes the depth when the event runs: at speed 6 a parameter of 10 stores 50, and a
// later speed change does not rescale it. The unsigned product wraps instead of overflowing.
void runVolumeEvent(MusicDriver& d, SynthChannel& c, int32_t sub, int32_t p) {
  switch (sub) {
    case 0x01: c.volume = boundedVolume(c, p); break;
    case 0x02: c.volume = boundedVolume(c, saturate(int64_t{c.volume} + p)); break;
    case 0x03: c.volume = boundedVolume(c, gainMul(c.volume, p)); break;
    case 0x05: c.volumeMin = p; break;
    case 0x09: c.volumeMax = p; break;
    case 0x11: c.volumeSlide.step = p; break;
    case 0x15: c.volumeSlide.target = p; break;
    case 0x19: c.volumeSlide.mode = p; break;
    // The depth is given per tick of a row after the first.
    case 0x41: c.volumeLfo.depth = static_cast<int32_t>(static_cast<uint32_t>(d.speed - 1) *
                                                        static_cast<uint32_t>(p)); break;
    case 0x43: setWaveform(d, c.volumeLfo, p); break;
    case 0x45: c.volumeLfo.speed = p; break;
    case 0x49: c.volumeLfo.on = static_cast<uint16_t>(p); break;
    case 0x81: c.volume = boundedVolume(c, c.defaultVolume); break;
    default: break;
  }
}

void runPanEvent(SynthChannel& c, int32_t sub, int32_t p) {
  switch (sub) {
    case 0x01: c.pan = p; break;
    case 0x02: c.pan = saturate(int64_t{c.pan} + p); break;
    case 0x11: c.panSlide.step = p; break;
    case 0x15: c.panSlide.target = p; break;
    case 0x19: c.panSlide.mode = p; break;
    case 0x81: c.pan = c.defaultPan; break;
    default: break;
  }
}

// Only the relative change obeys the channel's limits. With pitchMax at 20000, 0x01 can set 25000,
// while 0x02 stops at 20000.
void runPitchEvent(MusicDriver& d, SynthChannel& c, int32_t sub, int32_t p) {
  switch (sub) {
    case 0x01: setPitch(c, p, false); break;
    case 0x02: setPitch(c, int64_t{c.pitch} + p, true); break;
    case 0x05: c.pitchMin = p; break;
    case 0x09: c.pitchMax = p; break;
    case 0x11: c.pitchSlide.glideStep = p; break;
    case 0x12: c.pitchSlide.upStep = p; break;
    case 0x13: c.pitchSlide.downStep = p; break;
    case 0x15: c.pitchSlide.target = p; break;
    case 0x19: c.pitchSlide.mode = p; break;
    case 0x41: c.pitchLfo.depth = p; break;
    case 0x43: setWaveform(d, c.pitchLfo, p); break;
    case 0x45: c.pitchLfo.speed = p; break;
    case 0x49: c.pitchLfo.on = static_cast<uint16_t>(p); break;
    case 0xC2: c.arpeggio.offset1 = p; break;
    case 0xC3: c.arpeggio.offset2 = p; break;
    case 0xC5: c.arpeggio.counter = p; break;
    case 0xC9: c.arpeggio.enabled = p; break;
    default: break;
  }
}

// Sub-codes 0x01 and 0x02 also rewrite the pitch and both slide targets, so target events must
// follow them.
void runPeriodEvent(MusicDriver& d, SynthChannel& c, int32_t sub, int32_t p) {
  switch (sub) {
    case 0x01: setPeriod(d, c, p, false); break;
    case 0x02: setPeriod(d, c, int64_t{c.period} + p, true); break;
    case 0x05: c.periodMin = p; break;
    case 0x09: c.periodMax = p; break;
    case 0x11: c.periodSlide.glideStep = p; break;
    case 0x12: c.periodSlide.upStep = p; break;
    case 0x13: c.periodSlide.downStep = p; break;
    case 0x15: c.periodSlide.target = p; break;
    case 0x19: c.periodSlide.mode = p; break;
    case 0x41: c.periodLfo.depth = p; break;
    case 0x43: setWaveform(d, c.periodLfo, p); break;
    case 0x45: c.periodLfo.speed = p; break;
    case 0x49: c.periodLfo.on = static_cast<uint16_t>(p); break;
    default: break;
  }
}

}  // namespace

bool runEvent(MusicDriver& d, const SongEvent& event) {
  const int32_t code = event.code;
  if (code < 0 || code >= EVENT_CODE_LIMIT) return false;
  const int32_t eventClass = code >> 8;
  if (eventClass < 8) return runSongEvent(d, code, event.parameter, event.time);
  if (event.channel < 0 || static_cast<uint32_t>(event.channel) >= d.channelCount) return false;
  SynthChannel& c = d.channels[event.channel];
  const int32_t sub = code & 0xFF;
  switch (eventClass) {
    case 0x11: runVolumeEvent(d, c, sub, event.parameter); break;
    case 0x12: runPanEvent(c, sub, event.parameter); break;
    case 0x13: runPitchEvent(d, c, sub, event.parameter); break;
    case 0x14: runPeriodEvent(d, c, sub, event.parameter); break;
    // Classes 0x08 to 0x10 land here and get the whole code, because the handler's cases compare
    // full codes such as 0x801.
    default: runSampleEvent(d, c, code, event.parameter); break;
  }
  return false;
}

}  // namespace zev
