/*
 * Parses a text recipe for a sound effect and renders it to mono samples. parseRecipe fills a
 * SynthRecipe of global settings and voices and checks the ranges that the rendering relies on.
 * synthesize lets renderVoice add each voice to one shared buffer of doubles, then scales,
 * quantises and clips the sum. No outside state enters, and the noise comes from a generator
 * started from the recipe's seed, so a recipe gives the same noise each time.
 */
#include "tools/data/sfx_synth.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace zev::data {
namespace {

// Each output sample is the mean of this many finer steps, which softens the aliasing of waves
// with hard edges.
constexpr int OVERSAMPLE = 4;
constexpr double MAX_SECONDS = 60;
constexpr std::size_t MAX_NOTES = 256;
constexpr std::size_t MAX_VOICES = 16;

// '\r' separates words like a blank, so CRLF line ends leave nothing behind. The words are views
// into line.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string quote(std::string_view word) {
  std::string q;
  q.reserve(word.size() + 2);
  q.push_back('\'');
  q.append(word);
  q.push_back('\'');
  return q;
}

// The whole word must be used up, so "12x" fails. from_chars accepts "inf" and "nan", which would
// slip past or upset later arithmetic, hence the test for finite values.
bool number(std::string_view word, double& out) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, out);
  return ec == std::errc{} && ptr == end && std::isfinite(out);
}

// The counts leave out the setting's own name, and both ends of the range are allowed. Where the
// values of one setting differ in meaning, parseRecipe replaces the range by position.
struct Key {
  const char* name;
  std::size_t minValues, maxValues;
  double low, high;
};

// Accepted keys with their value counts and ranges.
const Key KEYS[] = {
    {"rate", 1, 1, 1000, 65535},     {"bits", 1, 1, 1, 16},           {"peak", 1, 1, 0, 1},
    {"volume", 1, 1, 0, 16},         {"length", 1, 1, 0, MAX_SECONDS}, {"seed", 1, 1, 0, 4294967295.0},
    {"wave", 1, 1, 0, 0},            {"delay", 1, 1, 0, MAX_SECONDS},  {"gain", 1, 1, 0, 16},
    {"freq", 1, 1, 1, 20000},        {"slide", 1, 1, -64, 64},         {"accel", 1, 1, -1024, 1024},
    {"freq_min", 1, 1, 1, 20000},    {"freq_max", 1, 1, 1, 20000},     {"vibrato", 2, 2, 0, 100},
    {"duty", 1, 1, 0, 1},            {"duty_sweep", 1, 1, -100, 100},  {"attack", 1, 1, 0, MAX_SECONDS},
    {"decay", 1, 1, 0, MAX_SECONDS}, {"sustain", 1, 1, 0, 1},          {"hold", 1, 1, 0, MAX_SECONDS},
    {"release", 1, 1, 0, MAX_SECONDS}, {"punch", 1, 1, 0, 4},          {"lowpass", 1, 2, -64, 20000},
    {"resonance", 1, 1, 0, 0.95},    {"highpass", 1, 2, -64, 20000},   {"repeat", 1, 1, 0, MAX_SECONDS},
    {"arp", 2, 2, 0, 64},            {"notes", 2, 1 + MAX_NOTES, -96, 96},
};

bool waveNamed(std::string_view name, Wave& out) {
  const struct {
    const char* name;
    Wave wave;
  } names[] = {{"square", Wave::Square}, {"saw", Wave::Saw}, {"triangle", Wave::Triangle},
               {"sine", Wave::Sine},     {"noise", Wave::Noise}};
  for (const auto& n : names)
    if (name == n.name) {
      out = n.wave;
      return true;
    }
  return false;
}

// Includes the delay, so this is the time from the start of the sound to the end of the voice.
double voiceLength(const SynthVoice& v) { return v.delay + v.attack + v.decay + v.hold + v.release; }

// A xorshift step. Zero maps to zero, so the state must never start there.
uint32_t nextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Takes off the length of each stage in turn, so t is always relative to the current one. The
// strict comparisons skip a stage of length 0 before it can divide by it. With attack 0.1, decay
// 0.2, sustain 0.5 and no punch, t = 0.2 is 0.1 into the decay and gives 0.75.
double envelope(const SynthVoice& v, double t) {
  const double top = 1 + v.punch;
  if (t < 0) return 0;
  if (t < v.attack) return top * t / v.attack;
  t -= v.attack;
  if (t < v.decay) return top + (v.sustain - top) * t / v.decay;
  t -= v.decay;
  if (t < v.hold) return v.sustain;
  t -= v.hold;
  if (t < v.release) return v.sustain * (1 - t / v.release);
  return 0;
}

// What a voice carries from one fine step to the next: the place in the wave, the current noise
// table and the filter memories.
struct VoiceState {
  double phase = 0;
  double noise[32] = {};
  uint32_t random = 1;
  double low = 0, band = 0;   // low-pass state
  double highOut = 0, highIn = 0;
};

void refillNoise(VoiceState& s) {
  // The state lies between 1 and 2^32 - 1, so the division and the shift by 1 give values between
  // -1 and 1.
  for (double& n : s.noise) n = static_cast<double>(nextRandom(s.random)) / 2147483648.0 - 1.0;
}

void renderVoice(const SynthVoice& v, std::size_t index, const SynthRecipe& r, std::vector<double>& mix) {
  VoiceState s;
  // The index enters the start value so that two noise voices of one recipe do not run in step.
  // The sum wraps: seed 4294967295 with voice 0 gives 0, which the next line has to replace.
  s.random = (r.seed + 1) * 2654435761u + static_cast<uint32_t>(index) * 40503u;
  if (s.random == 0) s.random = 1;
  refillNoise(s);
  const double subRate = static_cast<double>(r.rate) * OVERSAMPLE;
  const double dt = 1.0 / subRate;
  const double twoPi = 2 * std::numbers::pi;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    double sum = 0;
    for (int j = 0; j < OVERSAMPLE; ++j) {
      const double t = (static_cast<double>(i) * OVERSAMPLE + j) * dt - v.delay;
      const double level = envelope(v, t);
      // Outside its time the voice adds nothing and its state stands still, so the wave begins at
      // phase 0 after the delay.
      if (t < 0 || t > voiceLength(v) - v.delay) continue;
      // repeat restarts only what uses tau: slide, acceleration, arpeggio and duty sweep. The
      // envelope, notes, vibrato and filter sweeps run on with t.
      const double tau = v.repeat > 0 ? std::fmod(t, v.repeat) : t;
      // slide is in octaves per second and accel in octaves per second squared: 440 Hz with slide
      // -1 is about 311 Hz after half a second.
      double f = v.frequency * std::exp2(v.slide * tau + 0.5 * v.accel * tau * tau);
      if (v.arpTime > 0 && tau >= v.arpTime) f *= v.arpRatio;
      if (v.noteStep > 0 && !v.notes.empty()) {
        // Past the end the last note holds. With a step of 0.1 and notes 0 4 7, t = 0.25 picks 7
        // semitones, a factor of about 1.5.
        auto step = static_cast<std::size_t>(t / v.noteStep);
        f *= std::exp2(v.notes[std::min(step, v.notes.size() - 1)] / 12);
      }
      if (v.vibratoDepth > 0) f *= std::exp2(v.vibratoDepth * std::sin(twoPi * v.vibratoRate * t) / 12);
      // clamp needs its bounds in order, which parseRecipe ensures by refusing freq_min above
      // freq_max.
      f = std::clamp(f, v.minFrequency, v.maxFrequency);
      // Adding up the phase, rather than computing it from t, keeps the wave free of jumps while
      // the frequency changes.
      s.phase += f * dt;
      if (s.phase >= 1) {
        s.phase -= std::floor(s.phase);
        // New noise for each cycle keeps it from turning into a steady tone; the frequency sets
        // how fast the 32 values are run through.
        if (v.wave == Wave::Noise) refillNoise(s);
      }
      double x = 0;
      switch (v.wave) {
        case Wave::Square: x = s.phase < std::clamp(v.duty + v.dutySweep * tau, 0.02, 0.98) ? 1 : -1; break;
        case Wave::Saw: x = 1 - 2 * s.phase; break;
        case Wave::Triangle: x = 4 * std::abs(s.phase - 0.5) - 1; break;
        case Wave::Sine: x = std::sin(twoPi * s.phase); break;
        case Wave::Noise: x = s.noise[static_cast<int>(s.phase * 32) & 31]; break;
      }
      x *= level;
      if (v.lowpass > 0) {
        // The cap keeps the filter stable: at subRate / 6 the sine is 0.5 and k reaches 1.
        double fc = std::clamp(v.lowpass * std::exp2(v.lowpassSweep * t), 10.0, subRate / 6);
        double k = 2 * std::sin(std::numbers::pi * fc / subRate);
        // Resonance 0 gives a damping of 2 and the highest allowed, 0.95, gives 0.1, so the floor
        // matters only for recipes built without parseRecipe.
        double damping = std::max(0.1, 2 * (1 - v.resonance));
        // The order matters: low takes in the old band, high is formed from the new low, and only
        // then does band move on.
        s.low += k * s.band;
        double high = x - s.low - damping * s.band;
        s.band += k * high;
        x = s.low;
      }
      if (v.highpass > 0) {
        double fc = std::clamp(v.highpass * std::exp2(v.highpassSweep * t), 1.0, subRate / 6);
        double rc = 1 / (twoPi * fc);
        double a = rc / (rc + dt);
        // Needs the previous input, so highIn is replaced only afterwards. The high-pass works on
        // what the low-pass has left.
        s.highOut = a * (s.highOut + x - s.highIn);
        s.highIn = x;
        x = s.highOut;
      }
      sum += x;
    }
    // Adds to what earlier voices left here, so the buffer must start at zero.
    mix[i] += sum / OVERSAMPLE * v.gain;
  }
}

}  // namespace

// Clears out first and then fills it as it reads, so after a failure it holds part of the recipe.
// error is written only on failure.
bool parseRecipe(std::string_view text, SynthRecipe& out, std::string& error) {
  out = SynthRecipe{};
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; substr then takes all that is left, and the empty rest
    // ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    if (w[0] == "voice") {
      if (w.size() != 1) return fail("'voice' takes no values");
      if (out.voices.size() >= MAX_VOICES) return fail("more than 16 voices");
      out.voices.emplace_back();
      continue;
    }
    const Key* key = nullptr;
    for (const Key& k : KEYS)
      if (w[0] == k.name) key = &k;
    if (!key) return fail("unknown setting " + quote(w[0]));
    const std::size_t count = w.size() - 1;
    if (count < key->minValues || count > key->maxValues)
      return fail("wrong number of values for " + quote(w[0]));
    const std::string_view name = w[0];
    const bool global = name == "rate" || name == "bits" || name == "peak" || name == "volume" || name == "length" ||
                        name == "seed";
    if (!global && out.voices.empty()) out.voices.emplace_back();  // settings before 'voice' open the first voice
    SynthVoice* v = global ? nullptr : &out.voices.back();
    // The value is a word, so it has to be handled before the number loop; its range in KEYS goes
    // unused.
    if (name == "wave") {
      if (!waveNamed(w[1], v->wave)) return fail("unknown wave " + quote(w[1]));
      continue;
    }
    std::vector<double> values;
    for (std::size_t i = 1; i < w.size(); ++i) {
      double d;
      if (!number(w[i], d)) return fail(quote(w[i]) + " is not a number");
      // notes: the step (seconds) first, then semitone offsets
      double low = key->low, high = key->high;
      // The step must be above zero, both because renderVoice divides by it and because 0 there
      // means no notes.
      if (name == "notes" && i == 1) low = 0.001, high = MAX_SECONDS;
      // The first value is a cutoff from 0 to 20000 Hz, where 0 switches the filter off; the
      // second is a sweep in octaves per second.
      if (name == "lowpass" || name == "highpass") {
        if (i == 1) low = 0;
        else low = -64, high = 64;
      }
      // The arpeggio gives a time and then a ratio up to 64; the vibrato gives a depth in
      // semitones up to 100 and then a rate up to 1000 Hz.
      if (name == "arp" && i == 1) high = MAX_SECONDS;
      if (name == "vibrato" && i == 2) high = 1000;
      if (d < low || d > high)
        return fail(quote(w[i]) + " for " + quote(name) + " is outside " + std::to_string(low) + ".." +
                    std::to_string(high));
      values.push_back(d);
    }
    // Whole-number settings are cut, not rounded: a rate of 22050.7 becomes 22050.
    if (name == "rate") out.rate = static_cast<uint32_t>(values[0]);
    else if (name == "bits") out.bits = static_cast<uint32_t>(values[0]);
    else if (name == "peak") out.peak = values[0];
    else if (name == "volume") out.volume = values[0];
    else if (name == "length") out.length = values[0];
    else if (name == "seed") out.seed = static_cast<uint32_t>(values[0]);
    else if (name == "delay") v->delay = values[0];
    else if (name == "gain") v->gain = values[0];
    else if (name == "freq") v->frequency = values[0];
    else if (name == "slide") v->slide = values[0];
    else if (name == "accel") v->accel = values[0];
    else if (name == "freq_min") v->minFrequency = values[0];
    else if (name == "freq_max") v->maxFrequency = values[0];
    else if (name == "vibrato") v->vibratoDepth = values[0], v->vibratoRate = values[1];
    else if (name == "duty") v->duty = values[0];
    else if (name == "duty_sweep") v->dutySweep = values[0];
    else if (name == "attack") v->attack = values[0];
    else if (name == "decay") v->decay = values[0];
    else if (name == "sustain") v->sustain = values[0];
    else if (name == "hold") v->hold = values[0];
    else if (name == "release") v->release = values[0];
    else if (name == "punch") v->punch = values[0];
    else if (name == "lowpass") v->lowpass = values[0], v->lowpassSweep = count > 1 ? values[1] : 0;
    else if (name == "resonance") v->resonance = values[0];
    else if (name == "highpass") v->highpass = values[0], v->highpassSweep = count > 1 ? values[1] : 0;
    else if (name == "repeat") v->repeat = values[0];
    else if (name == "arp") v->arpTime = values[0], v->arpRatio = values[1];
    else if (name == "notes") {
      v->noteStep = values[0];
      v->notes.assign(values.begin() + 1, values.end());
    }
  }
  auto fail = [&](const std::string& why) {
    error = why;
    return false;
  };
  // These checks need the complete recipe and belong to no single line, so their messages carry no
  // line number.
  if (out.voices.empty()) return fail("the recipe has no voice");
  // Covers the set length as well as every voice, so a voice of 70 seconds is refused even if
  // length would cut it to 5.
  double longest = out.length;
  for (const SynthVoice& v : out.voices) {
    if (v.minFrequency > v.maxFrequency) return fail("freq_min is above freq_max");
    longest = std::max(longest, voiceLength(v));
  }
  if (longest <= 0) return fail("the recipe lasts no time");
  if (longest > MAX_SECONDS) return fail("the recipe lasts more than 60 seconds");
  return true;
}

// A set length wins over the voices: it cuts off longer ones and pads shorter ones with silence.
// Without it the longest voice decides.
PcmAudio synthesize(const SynthRecipe& r) {
  double seconds = r.length;
  if (seconds <= 0)
    for (const SynthVoice& v : r.voices) seconds = std::max(seconds, voiceLength(v));
  // A hair below the product, so that 0.3 s at 44100 Hz is 13230 frames and not one more.
  auto frames = static_cast<std::size_t>(std::max(1.0, std::ceil(seconds * r.rate - 1e-6)));
  std::vector<double> mix(frames, 0.0);
  for (std::size_t i = 0; i < r.voices.size(); ++i) renderVoice(r.voices[i], i, r, mix);
  double largest = 0;
  for (double x : mix) largest = std::max(largest, std::abs(x));
  // With a peak set, the loudest sample is scaled to it and volume is ignored. A silent mix has no
  // largest value to divide by and falls back to volume.
  const double scale = r.peak > 0 && largest > 0 ? r.peak / largest : r.volume;
  // The distance between output levels: 1 for 16 bits, 256 for 8 bits.
  const int32_t step = 1 << (16 - std::clamp<uint32_t>(r.bits, 1, 16));
  PcmAudio out;
  out.rate = r.rate;
  out.channels = 1;
  // The samples are 16-bit whatever the recipe says; its bits only make the levels coarser.
  out.bits = 16;
  out.samples.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    double x = std::clamp(mix[i] * scale, -1.0, 1.0) * 32767.0;
    // At 8 bits 1000 becomes 4 * 256 = 1024. Full scale rounds up to 32768, which does not fit, so
    // the clamp below lowers it to 32512, the highest level that is a multiple of the step.
    auto q = static_cast<int32_t>(std::lround(x / step)) * step;
    out.samples[i] = static_cast<int16_t>(std::clamp(q, -32768, 32768 - step));
  }
  return out;
}

}  // namespace zev::data
