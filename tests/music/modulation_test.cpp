// The per-tick channel update, instruments and the channel events.
#include <gtest/gtest.h>

#include "music/music_driver.h"
#include "music_fixture.h"

namespace zev {
namespace {

using test::SongBuilder;

// Envelopes: 0 volume (sustain 2..4, loop 5..7), 1 pan, 2 pitch, 3 volume without loop.
SongBuilder modulationSong() {
  SongBuilder b;
  // Sample 0 loops over its whole length; sample 1 is played once, which the key and loop-end
  // checks rely on.
  b.sample(0, std::vector<int16_t>(100, 1000), LOOP_FORWARD, 0, 100);
  b.sample(1, std::vector<int16_t>(50, -1000));
  b.envelope(0, {0x10000, 0xE000, 0xC000, 0xA000, 0x8000, 0x6000, 0x4000, 0x2000},
             ENVELOPE_SUSTAIN | ENVELOPE_LOOP, 2, 4, 5, 7);
  b.envelope(1, {4096, -4096});
  b.envelope(2, {0, 256, 512});
  b.envelope(3, std::vector<int32_t>(4, 0x10000));
  // After the number come the sample, the fade-out speed and the volume, pan and pitch envelopes,
  // with -1 for none.
  b.instrument(0, 0, 0x800, 0, 1, 2);
  // The two groups are vibrato and tremolo: enabled, waveform code, depth, speed, ramp speed.
  // Codes 0x7FFF and 0x7FFD ask for a random waveform.
  b.instrument(1, 1, 0, -1, -1, -1, {1, 0x7FFF, 300, 10, 0x4000}, {1, 0x7FFD, 0x8000, 20, 0});
  b.instrument(2, 0, 0x800, 3);
  // The order is empty, so no pattern plays and the tests feed events to the channels themselves.
  b.order({});
  return b;
}

class Modulation : public ::testing::Test {
 protected:
  test::TestDriver t{4};
  void SetUp() override { ASSERT_EQ(t.play(modulationSong(), false), STATUS_OK); }
  SynthChannel& ch(int32_t i) { return t.d().channels[i]; }
  // Hands one event straight to the driver, without the sequencer. The channel number is not
  // checked here, which lets a test pass one that does not exist.
  void run(int32_t channel, int32_t code, int32_t parameter) {
    runEvent(t.d(), SongEvent{nullptr, 0, channel, code, parameter});
  }
};

TEST_F(Modulation, EnvelopeSustainsWhileHeldThenLoopsOrHolds) {
  const Envelope& e = *t.song->envelopes.items[0];
  // Range ends are exclusive. With sustain 2..4 a held key goes 2, 3, 2, and with loop 5..7 a
  // released one goes 5, 6, 5. Releasing at 3 lets the index pass on to 4. Without flags it stops
  // at the last point, 7.
  struct Case {
    int32_t index;
    bool held;
    int32_t flags;
    int32_t next;
  } cases[] = {
      {0, true, e.flags, 1},  {1, true, e.flags, 2},  {3, true, e.flags, 2},
      {3, false, e.flags, 4}, {6, false, e.flags, 5}, {6, true, ENVELOPE_LOOP, 5},
      {6, false, 0, 7},       {7, false, 0, 7},       {7, true, ENVELOPE_SUSTAIN, 2},
  };
  for (const Case& k : cases) {
    Envelope copy = e;
    copy.flags = k.flags;
    EXPECT_EQ(advanceEnvelope(copy, k.index, k.held), k.next) << k.index << " " << k.held;
  }
}

TEST_F(Modulation, ReleasedKeyFadesOutInThirtyTwoTicks) {
  SynthChannel& c = ch(0);
  run(0, 0x821, 2);  // flat volume envelope, fade-out speed 0x800
  // The flags are set by hand because this channel has no sample, and a key-on event would be
  // ignored.
  c.keyFlags = KEY_SOUNDING | KEY_HELD;
  c.keyFade = UNITY;
  updateChannel(t.d(), c);
  EXPECT_EQ(c.keyFade, UNITY) << "no fade while the key is held";
  c.keyFlags = KEY_SOUNDING;
  for (int32_t tick = 0; tick < 32; ++tick) {
    updateChannel(t.d(), c);
    // The level is used before it is lowered, so the first tick after release is still at full
    // volume. The 32nd uses the last 0x800 and leaves 0, as 32 * 0x800 = 0x10000.
    EXPECT_EQ(c.volumeEnvValue, UNITY - 0x800 * tick);
  }
  EXPECT_EQ(c.keyFade, 0);
  // Further ticks must stay at 0 and not run on below it.
  for (int32_t tick = 0; tick < 5; ++tick) {
    updateChannel(t.d(), c);
    EXPECT_EQ(c.volumeEnvValue, 0);
    EXPECT_EQ(c.finalVolume, 0);
  }
}

TEST_F(Modulation, EnvelopesShapeVolumePitchAndPan) {
  SynthChannel& c = ch(0);
  run(0, 0x821, 0);
  c.keyFlags = KEY_SOUNDING | KEY_HELD;
  c.keyFade = UNITY;
  c.pan = 2048;
  struct Tick {
    int32_t volume, pitch, pan;
  } ticks[] = {
      {0x10000, ROOT_PITCH, 2048 + 2048},
      {0xE000, ROOT_PITCH + 256, 2048 - 2048},
      {0xC000, ROOT_PITCH + 512, 0},
      {0xA000, ROOT_PITCH + 512, 0},
      {0xC000, ROOT_PITCH + 512, 0},  // sustained between 2 and 4
  };
  for (const Tick& k : ticks) {
    updateChannel(t.d(), c);
    EXPECT_EQ(c.volumeEnvValue, k.volume);
    EXPECT_EQ(c.finalVolume, gainMul3(t.d().masterVolume, UNITY, k.volume));
    EXPECT_EQ(c.finalPitch, k.pitch);
    EXPECT_EQ(c.finalPan, k.pan);
  }
  // Full right leaves no room for the pan envelope.
  c.pan = 4096;
  // Rewinding brings back the envelope's first point, +4096, the strongest push to the right.
  c.panEnvIndex = 0;
  updateChannel(t.d(), c);
  EXPECT_EQ(c.finalPan, 4096);
}

TEST_F(Modulation, PitchLfoSilencesTheVibratoAndFreezesItsRamp) {
  SynthChannel& c = ch(1);
  run(1, 0x821, 1);
  ASSERT_EQ(c.vibrato.enabled, 1);
  restartModulation(c);
  // These events set the pitch LFO's phase to 0 and its depth to 0, then switch it on. With no
  // depth of its own it leaves the pitch at the root, so a vibrato still at work would show.
  run(1, 0x1345, 0);
  run(1, 0x1341, 0);
  run(1, 0x1349, 1);
  for (int32_t i = 0; i < 5; ++i) updateChannel(t.d(), c);
  EXPECT_EQ(c.vibrato.rampLevel, 0);
  EXPECT_EQ(c.finalPitch, ROOT_PITCH);
  run(1, 0x1349, 0);
  updateChannel(t.d(), c);
  // The first tick with the LFO off takes one ramp step of 0x4000, a quarter of full, and the
  // depth of 300 becomes 300 * 0x4000 >> 16 = 75.
  EXPECT_EQ(c.vibrato.rampLevel, 0x4000);
  EXPECT_EQ(c.pitchLfo.phase, 10);
  // The waveform was drawn at random, so the expected value is read from whichever table the
  // channel got. Vibrato uses the pitch LFO's phase and waveform fields.
  const int32_t wave = t.d().tables->waveforms[c.pitchLfo.waveform][10];
  EXPECT_EQ(c.finalPitch, ROOT_PITCH + ((int64_t{wave} * ((300 * 0x4000) >> 16)) >> 16));
}

TEST_F(Modulation, PeriodLfoReplacesThePitch) {
  SynthChannel& c = ch(0);
  c.pitch = 20000;
  run(0, 0x1401, 3000);
  c.pitch = 20000;  // the LFO ignores the channel's pitch
  run(0, 0x1449, 1);
  updateChannel(t.d(), c);
  EXPECT_EQ(c.finalPitch, t.d().tables->periodPitch[3000]);
  // Depth 2 at the wave's peak adds its full amount to the period: 3000 + 2. The sum is made in
  // periods and only then looked up as a pitch.
  run(0, 0x1441, 2);
  run(0, 0x1445, 256);
  updateChannel(t.d(), c);  // phase 256: the sine's peak, two periods up
  EXPECT_EQ(c.finalPitch, t.d().tables->periodPitch[3002]);
}

TEST_F(Modulation, VolumeLfoAndTremolo) {
  SynthChannel& c = ch(2);
  run(2, 0x1101, 0x8000);
  run(2, 0x1145, 256);
  run(2, 0x1141, 0x1000);  // depth = (speed - 1) * 0x1000 = 0x5000 at speed 6
  run(2, 0x1149, 1);
  EXPECT_EQ(c.volumeLfo.depth, 0x5000);
  updateChannel(t.d(), c);
  // At the peak the whole depth is added: 0x8000 + 0x5000 = 0xD000.
  EXPECT_EQ(c.finalVolume, gainMul(t.d().masterVolume, 0xD000));
  // The depth becomes 5 * 0x4000 = 0x14000, and 0x8000 + 0x14000 is beyond 0x10000, so the volume
  // is cut to UNITY. Four updates bring the phase round to the peak.
  run(2, 0x1141, 0x4000);  // past volumeMax
  updateChannel(t.d(), c);
  updateChannel(t.d(), c);
  updateChannel(t.d(), c);
  updateChannel(t.d(), c);  // phase 256 again
  EXPECT_EQ(c.finalVolume, gainMul(t.d().masterVolume, UNITY));

  run(2, 0x1149, 0);
  run(3, 0x821, 1);  // tremolo depth 0x8000, ramp speed 0: no ramp, rampLevel stays
  SynthChannel& d = ch(3);
  d.tremolo.rampLevel = UNITY;
  // Tremolo reads the volume LFO's waveform, which the instrument chose at random; a fixed one
  // makes the result predictable. It only takes volume away, so the top of the wave leaves the
  // level whole.
  d.volumeLfo.waveform = WAVE_SQUARE;
  updateChannel(t.d(), d);  // square at its top: full volume
  EXPECT_EQ(d.finalVolume, t.d().masterVolume);
}

TEST_F(Modulation, LoadingTheLoadedInstrumentRestartsNothing) {
  SynthChannel& c = ch(0);
  run(0, 0x821, 0);
  c.volumeEnvIndex = 5;
  c.pitchLfo.phase = 99;
  // A song may name the same instrument on note after note, so a repeated load must not restart
  // envelopes or LFOs; loading a different one does.
  run(0, 0x821, 0);
  EXPECT_EQ(c.volumeEnvIndex, 5);
  EXPECT_EQ(c.pitchLfo.phase, 99);
  run(0, 0x821, 2);
  EXPECT_EQ(c.volumeEnvIndex, 0);
  EXPECT_EQ(c.pitchLfo.phase, 0);
  // A number with no instrument leaves the channel without one.
  run(0, 0x821, 77);
  EXPECT_EQ(c.instrument, nullptr);
  EXPECT_EQ(c.instrumentIndex, 77);
}

TEST_F(Modulation, RandomWaveformIsChosenOnceAndKept) {
  run(0, 0x821, 1);
  // The draw is written back into the song's instrument in place of the random code, so the
  // channels that load it later share the same waveform.
  Instrument* instrument = t.song->instruments.items[1];
  const int32_t vibrato = instrument->vibrato.waveform;
  const int32_t tremolo = instrument->tremolo.waveform;
  ASSERT_GE(vibrato, 0);
  ASSERT_LT(vibrato, 7);
  EXPECT_TRUE(tremolo == 0 || tremolo == 2 || tremolo == 3 || tremolo == 4) << tremolo;
  EXPECT_EQ(ch(0).pitchLfo.waveform, vibrato);
  EXPECT_EQ(ch(0).volumeLfo.waveform, tremolo);
  for (int32_t i = 1; i < 4; ++i) {
    run(i, 0x821, 1);
    EXPECT_EQ(ch(i).pitchLfo.waveform, vibrato);
  }
}

TEST_F(Modulation, WaveformCodes) {
  struct Case {
    // Waveforms are 0 to 6. 0x8003 loses its top bit and gives 3, while 0x7FFC, just below the
    // random codes, is refused with -1.
    int32_t code;
    int32_t wave;
  } cases[] = {{0, 0}, {6, 6}, {0x8003, 3}, {7, -1}, {0x7FFC, -1}, {-1, -1}};
  for (const Case& k : cases) EXPECT_EQ(resolveWaveform(t.d(), k.code), k.wave) << k.code;
  for (int32_t i = 0; i < 50; ++i) {
    int32_t w = resolveWaveform(t.d(), 0x7FFE);
    EXPECT_TRUE(w == 0 || w == 3 || w == 4) << w;
  }
  SynthChannel& c = ch(0);
  c.pitchLfo.waveform = 5;
  run(0, 0x1343, 9);  // not a waveform: unchanged
  EXPECT_EQ(c.pitchLfo.waveform, 5);
  run(0, 0x1343, 2);
  EXPECT_EQ(c.pitchLfo.waveform, 2);
}

TEST_F(Modulation, ChannelValueEvents) {
  SynthChannel& c = ch(0);
  // The rows run in order on one channel, each starting from what the last one left. Volume 0x800
  // is raised to the minimum 0x1000 set before it, and 0x1102 then adds 0x800 to make 0x1800.
  struct Case {
    int32_t code, parameter;
    int32_t SynthChannel::*field;
    int32_t expected;
  } cases[] = {
      {0x1101, 0x20000, &SynthChannel::volume, 0x10000},  // volumeMax
      {0x1105, 0x1000, &SynthChannel::volumeMin, 0x1000},
      {0x1101, 0x800, &SynthChannel::volume, 0x1000},
      {0x1102, 0x800, &SynthChannel::volume, 0x1800},
      {0x1103, 0x8000, &SynthChannel::volume, 0x1000},
      {0x1109, 0x4000, &SynthChannel::volumeMax, 0x4000},
      {0x1181, 0, &SynthChannel::volume, 0x4000},  // the default volume, bounded
      {0x1201, -300, &SynthChannel::pan, -300},
      {0x1202, 100, &SynthChannel::pan, -200},
      {0x1281, 0, &SynthChannel::pan, 0},
      {0x1301, 100, &SynthChannel::pitch, 256},  // without bounds: the playable range only
      {0x1301, 40000, &SynthChannel::pitch, 32512},
      {0x1305, 10000, &SynthChannel::pitchMin, 10000},
      {0x1302, -30000, &SynthChannel::pitch, 10000},
      {0x1315, 0, &SynthChannel::pitch, 10000},
      {0x1401, 0, &SynthChannel::period, 1},
      {0x1401, 1712, &SynthChannel::pitch, 15355},
      {0x1409, 2000, &SynthChannel::periodMax, 2000},
      {0x1402, 5000, &SynthChannel::period, 2000},
      {0xC02, 9, &SynthChannel::position, 4},
  };
  // Later rows depend on bounds too: pitch 32512 - 30000 = 2512 is raised to the minimum 10000,
  // and period 1712 + 5000 is cut to the maximum 2000. Moving or dropping a row changes the
  // results after it.
  for (const Case& k : cases) {
    run(0, k.code, k.parameter);
    EXPECT_EQ(c.*k.field, k.expected) << std::hex << k.code << " " << k.parameter;
  }
  // Setting a value directly carries the target of its slide along.
  EXPECT_EQ(c.periodSlide.target, 2000);
  EXPECT_EQ(c.pitchSlide.target, c.pitch);
}

TEST_F(Modulation, SampleAndKeyEvents) {
  SynthChannel& c = ch(0);
  run(0, 0xA01, 3);
  EXPECT_EQ(c.keyFlags, 0) << "no key on without a sample";
  run(0, 0x811, 0);
  EXPECT_EQ(c.sampleIndex, -1) << "no instrument, no sample";
  run(0, 0x821, 1);
  run(0, 0x811, 0);
  EXPECT_EQ(c.sampleIndex, 1);
  EXPECT_EQ(c.sampleLength, 50);
  // A sample without a loop gets the largest 32-bit number as its loop end, far beyond its 50
  // frames.
  EXPECT_EQ(c.loopEnd, 0x7FFFFFFF);
  run(0, 0xA01, 3);
  EXPECT_EQ(c.keyFlags, 3);
  EXPECT_EQ(c.keyFade, UNITY);
  run(0, 0xA11, 2);  // no volume envelope: stops at once
  EXPECT_EQ(c.keyFlags, 0);

  run(0, 0x801, 0);
  EXPECT_EQ(c.loopMode, LOOP_FORWARD);
  EXPECT_EQ(c.loopEnd, 100);
  c.position = 30;
  run(0, 0x801, 0);  // already selected: nothing changes
  EXPECT_EQ(c.position, 30);
  // The bit 0x40000000 is not part of the position, which becomes 70. The event also restarts the
  // level and the vibrato ramp.
  run(0, 0xC01, 0x40000000 | 70);
  EXPECT_EQ(c.position, 70);
  EXPECT_EQ(c.currentVolume, UNSET_LEVEL);
  EXPECT_EQ(c.vibrato.rampLevel, 0);
  run(0, 0xA01, 1);
  EXPECT_EQ(c.keyFlags, 1);
  // 100 is the length of sample 0, so the position is the first one past its end.
  c.position = 100;
  c.keyFlags = 0;
  run(0, 0xA01, 1);
  EXPECT_EQ(c.keyFlags, 0) << "no key on past the end";

  run(0, 0x801, 9);  // no such sample
  EXPECT_EQ(c.sampleData, nullptr);
  EXPECT_EQ(c.stepTable, nullptr);

  // Channels past the driver's count and codes past the last class do nothing.
  run(200, 0x1101, 0);
  // 5376 is 0x1500, the class after the period events at 0x14xx.
  run(0, 5376 + 0x01, 0);
  EXPECT_EQ(c.volume, UNITY);
}

TEST_F(Modulation, StopEffectsKeepsTheInstrumentModulation) {
  SynthChannel& c = ch(0);
  c.volumeSlide.mode = c.panSlide.mode = c.pitchSlide.mode = c.periodSlide.mode = 1;
  c.arpeggio.enabled = 1;
  c.pitchLfo.on = c.periodLfo.on = c.volumeLfo.on = 1;
  c.vibrato.enabled = c.tremolo.enabled = 1;
  stopEffects(t.d());
  // Joined by OR, the sum is 0 only if each one is off; the AND below is 1 only if both are still
  // on.
  EXPECT_EQ(c.volumeSlide.mode | c.panSlide.mode | c.pitchSlide.mode | c.periodSlide.mode, 0);
  EXPECT_EQ(c.arpeggio.enabled, 0);
  EXPECT_EQ(c.pitchLfo.on | c.periodLfo.on | c.volumeLfo.on, 0);
  EXPECT_EQ(c.vibrato.enabled & c.tremolo.enabled, 1);
}

}  // namespace
}  // namespace zev
