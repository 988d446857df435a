#pragma once
// The effect synthesizer: one or more voices, each an oscillator (square, saw, triangle, sine or
// noise) with pitch slide, vibrato, arpeggio or note steps, duty sweep, an attack/decay/sustain/
// release envelope and low- and high-pass filters, mixed, scaled to a chosen peak and rounded to
// a chosen resolution. Deterministic: noise comes from the recipe's own seeded generator, so the
// same recipe always gives the same samples. The recipe format is described in docs/sounds.md.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sfx/sound_encoder.h"

namespace zev::data {

enum class Wave : uint8_t { Square, Saw, Triangle, Sine, Noise };

struct SynthVoice {
  Wave wave = Wave::Square;
  double delay = 0;        // seconds before the voice starts
  double gain = 1;         // relative level in the mix
  double frequency = 440;  // Hz at the start
  double slide = 0;        // octaves per second
  double accel = 0;        // change of slide, octaves per second per second
  double minFrequency = 20;
  double maxFrequency = 20000;
  double vibratoDepth = 0;  // semitones
  double vibratoRate = 0;   // Hz
  double duty = 0.5;        // square high part of the period
  double dutySweep = 0;     // per second
  double attack = 0;        // seconds
  double decay = 0;
  double sustain = 1;       // level held after the decay
  double hold = 0.1;        // seconds at the sustain level
  double release = 0;
  double punch = 0;         // extra level reached at the end of the attack
  double lowpass = 0;       // cutoff Hz, 0: off
  double lowpassSweep = 0;  // octaves per second
  double resonance = 0;     // 0..0.95
  double highpass = 0;      // cutoff Hz, 0: off
  double highpassSweep = 0;
  double repeat = 0;        // seconds: pitch, slide and duty start again this often
  double arpTime = 0;       // seconds after which the pitch is multiplied by arpRatio
  double arpRatio = 1;
  double noteStep = 0;      // seconds per note of notes
  std::vector<double> notes;  // semitone offsets, one per step; the last one holds
};

struct SynthRecipe {
  uint32_t rate = 44100;
  uint32_t bits = 16;  // resolution: samples are rounded to multiples of 2^(16 - bits)
  double peak = 0;     // scale the mix so its largest sample is this share of full scale; 0: as mixed
  double volume = 1;   // overall gain when no peak is given
  double length = 0;   // seconds; 0: as long as the longest voice
  uint32_t seed = 1;
  std::vector<SynthVoice> voices;
};

// Parses the recipe text. Returns false with a message naming the line on any error.
bool parseRecipe(std::string_view text, SynthRecipe& out, std::string& error);

// Renders the recipe to mono 16-bit samples at its rate.
PcmAudio synthesize(const SynthRecipe& recipe);

}  // namespace zev::data
