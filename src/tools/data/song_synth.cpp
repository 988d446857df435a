/*
 * Builds a sample from a kind name and text parameters: periodic waves, register noise, drums, FM
 * tones or literal values. A single reader passes through the chosen generator, which reads its
 * parameters before it checks for errors and fills the sample. The reader keeps the first error
 * and the set of keys asked for, so unknown keys can be found once the generator is done.
 * Generators store a playback rate and a root pitch together, and the pitch of the result depends
 * on both.
 */
#include "tools/data/song_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace zev::data {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double OUTPUT_RATE = 44100.0;
constexpr double MAX_RATE = 65535.0;  // a 16.16 rate
// 4194304 samples, about 95 seconds at 44100 Hz. The periodic waves need no check against it,
// since their largest period times their most cycles, 65536 * 64, is exactly this.
constexpr std::size_t MAX_SAMPLES = 1 << 22;

// Reads typed parameters and remembers which ones were used, so that a misspelt key is an error.
class ParamReader {
 public:
  // Keeps references to both arguments, so they must outlive the reader. After a failure the
  // getters go on returning usable values, mostly fallbacks, which lets a generator read its whole
  // list and test ok() once.
  ParamReader(const Params& params, std::string& error) : params_(params), error_(error) {}

  bool has(const std::string& key) const { return params_.count(key) != 0; }
  double decimal(const std::string& key, double fallback, double low, double high) {
    const std::string* text = take(key);
    if (text == nullptr) return fallback;
    double v;
    // The parse is tested first, so v is not compared when it was never set. Both bounds are
    // allowed values, and the fallback is not checked against them.
    if (!parseDecimal(*text, v) || v < low || v > high) fail(key, *text);
    return ok_ ? v : fallback;
  }
  double milliseconds(const std::string& key, double fallback) {
    const std::string* text = take(key);
    if (text == nullptr) return fallback;
    double v;
    if (!parseMilliseconds(*text, v)) fail(key, *text);
    return ok_ ? v : fallback;
  }
  int32_t gain(const std::string& key, int32_t fallback) {
    const std::string* text = take(key);
    if (text == nullptr) return fallback;
    int32_t v;
    if (!parseGain(*text, v)) fail(key, *text);
    return ok_ ? v : fallback;
  }
  // A fraction of full scale: a gain read as 0..1.
  double fraction(const std::string& key, double fallback) {
    int32_t g = gain(key, static_cast<int32_t>(fallback * 65536.0));
    // Only a value given in the parameters can be out of range here, since the callers' fallbacks
    // lie within 0 to 1, so at() finds the key. The bad value is still returned, and ok() must be
    // tested before it is used.
    if (g < 0 || g > 0x10000) fail(key, params_.at(key));
    return g / 65536.0;
  }
  int32_t note(const std::string& key, int32_t fallback) {
    const std::string* text = take(key);
    if (text == nullptr) return fallback;
    int32_t v;
    if (!parseNote(*text, v)) fail(key, *text);
    return ok_ ? v : fallback;
  }
  int32_t pan(const std::string& key, int32_t fallback) {
    const std::string* text = take(key);
    if (text == nullptr) return fallback;
    int32_t v;
    if (!parsePan(*text, v)) fail(key, *text);
    return ok_ ? v : fallback;
  }
  int64_t integer(const std::string& key, int64_t fallback, int64_t low, int64_t high) {
    const std::string* text = take(key);
    if (text == nullptr) return fallback;
    int64_t v;
    if (!parseInteger(*text, v) || v < low || v > high) fail(key, *text);
    return ok_ ? v : fallback;
  }
  std::string word(const std::string& key, const std::string& fallback,
                   std::initializer_list<const char*> allowed) {
    const std::string* text = take(key);
    if (text == nullptr) return fallback;
    for (const char* a : allowed) {
      if (*text == a) return *text;
    }
    fail(key, *text);
    return fallback;
  }
  // Marks the key as used but checks nothing; the result is null when the key is absent.
  const std::string* raw(const std::string& key) { return take(key); }
  void fail(const std::string& key, const std::string& text) {
    // Only the first failure sets the message, so later ones caused by it do not hide it.
    if (ok_) error_ = "bad value '" + text + "' for " + key;
    ok_ = false;
  }
  void failWith(const std::string& message) {
    if (ok_) error_ = message;
    ok_ = false;
  }
  // Must run after the last read, because a key counts as unknown until some getter has asked for
  // it.
  bool finish() {
    for (const auto& [key, value] : params_) {
      if (used_.count(key) == 0) failWith("unknown parameter '" + key + "'");
    }
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  const std::string* take(const std::string& key) {
    // Recorded even when the key is absent, which does no harm: finish() looks only at keys that
    // were given.
    used_.insert(key);
    auto it = params_.find(key);
    return it == params_.end() ? nullptr : &it->second;
  }
  const Params& params_;
  std::string& error_;
  std::set<std::string> used_;
  bool ok_ = true;
};

// Full scale is symmetric, so 1.0 gives 32767 and -1.0 gives -32767. Louder input is clipped
// rather than wrapped by the cast.
int16_t toSample(double v) {
  double s = std::round(v * 32767.0);
  return static_cast<int16_t>(std::clamp(s, -32767.0, 32767.0));
}

// 44100 Hz becomes 2890137600, which needs the unsigned type; rates up to MAX_RATE still fit in 32
// bits.
uint32_t toRate(double hz) { return static_cast<uint32_t>(std::llround(hz * 65536.0)); }

// Common tail: default volume and pan, storage, loop.
void readCommon(ParamReader& in, SampleDef& out) {
  out.volume = in.gain("volume", 0x10000);
  out.pan = in.pan("pan", 0);
  out.bits = static_cast<int32_t>(in.integer("bits", 16, 8, 16));
  // The range check lets 9 to 15 through, so they are refused here. The data stays in 16-bit
  // values either way; bits only records how it is to be stored.
  if (out.bits != 8 && out.bits != 16) in.fail("bits", std::to_string(out.bits));
}

uint32_t loopMode(const std::string& loop) {
  if (loop == "forward") return 1;
  if (loop == "pingpong") return 2;
  return 0;
}

// 15-bit noise register of the classic sound chips: long or short feedback.
struct NoiseRegister {
  // Must not be zero: the feedback would then be zero too and the register would never change. The
  // seeds therefore start at 1.
  uint32_t state;
  bool shortMode;
  double next() {
    // Feedback is bit 0 xor bit 1, or bit 6 in short mode, and enters at bit 14. From state 1 in
    // long mode the bit is 1, the state becomes 0x4000 and the output is -1.
    uint32_t bit = (state ^ (state >> (shortMode ? 6 : 1))) & 1;
    state = (state >> 1) | (bit << 14);
    return (state & 1) ? 1.0 : -1.0;
  }
};

// One or more cycles of a periodic wave at the root note, played one step per frame there.
bool pitchedWave(const std::string& kind, ParamReader& in, SampleDef& out) {
  const int32_t note = in.note("note", 69);
  const double frequency = noteFrequency(note);
  // The period is a whole number of samples, and the rate is adjusted to make up for the rounding.
  // At 440 Hz, 44100 / 440 rounds to 100 samples, and the rate becomes 44000 instead of 44100, so
  // the pitch stays exact.
  const int64_t period = in.integer("period", std::max<int64_t>(2, std::llround(OUTPUT_RATE / frequency)), 2, 65536);
  const int64_t cycles = in.integer("cycles", 1, 1, 64);
  const double duty = in.decimal("duty", 50.0, 0.1, 99.9) / 100.0;
  const double amp = in.fraction("amp", 0.5);
  const std::string loop = in.word("loop", "forward", {"forward", "pingpong", "none"});
  readCommon(in, out);
  const double rate = frequency * static_cast<double>(period);
  // At 440 Hz a period of 148 gives a rate of 65120 and fits, while 149 gives 65560 and is
  // refused.
  if (rate > MAX_RATE) {
    in.failWith("period " + std::to_string(period) + " is too long for this note");
    return false;
  }
  if (!in.ok()) return false;
  const std::size_t length = static_cast<std::size_t>(period * cycles);
  out.data.resize(length);
  for (std::size_t i = 0; i < length; ++i) {
    // The phase is worked out anew from the position within the cycle, so the cycles are identical
    // and no rounding error builds up.
    double phase = static_cast<double>(i % static_cast<std::size_t>(period)) / static_cast<double>(period);
    double v;
    if (kind == "pulse" || kind == "square") {
      // Levels that average to zero, so that narrow pulses carry no offset into the mix.
      const double d = kind == "square" ? 0.5 : duty;
      // A duty of 25 percent gives 1.5 for a quarter of the cycle and -0.5 for the rest. Peaks
      // above 1 are clipped in toSample() when amp is high.
      v = phase < d ? 2.0 * (1.0 - d) : -2.0 * d;
    } else if (kind == "triangle") {
      // Starts at 0, peaks at a quarter, crosses 0 at half and bottoms at three quarters, so the
      // loop joins without a step.
      v = phase < 0.25 ? 4.0 * phase : phase < 0.75 ? 2.0 - 4.0 * phase : 4.0 * phase - 4.0;
    } else if (kind == "saw") {
      v = 2.0 * phase - 1.0;
    } else {
      v = std::sin(TWO_PI * phase);
    }
    out.data[i] = toSample(v * amp);
  }
  out.loopMode = loopMode(loop);
  out.loopStart = 0;
  // The end is one past the last sample.
  out.loopEnd = static_cast<int32_t>(length);
  out.rate = toRate(rate);
  out.rootPitch = note * 256;
  return true;
}

bool noise(ParamReader& in, SampleDef& out) {
  const int32_t note = in.note("note", 60);
  const double ms = in.milliseconds("length", 250.0);
  const double clock = in.decimal("clock", OUTPUT_RATE, 1.0, 1e7);
  const bool shortMode = in.word("mode", "long", {"long", "short"}) == "short";
  const double decay = in.milliseconds("decay", 0.0);
  // The default depends on decay, so decay must be read first: a sound that dies away is played
  // once, a steady one loops.
  const std::string loop = in.word("loop", decay > 0.0 ? "none" : "forward", {"forward", "none"});
  const double amp = in.fraction("amp", 0.5);
  NoiseRegister reg{static_cast<uint32_t>(in.integer("seed", 1, 1, 0x7FFF)), shortMode};
  readCommon(in, out);
  if (!in.ok()) return false;
  // 250 ms gives 11025 samples; a length of zero still yields one.
  const std::size_t length = std::max<std::size_t>(1, static_cast<std::size_t>(ms * OUTPUT_RATE / 1000.0));
  if (length > MAX_SAMPLES) {
    in.failWith("noise too long");
    return false;
  }
  out.data.resize(length);
  double held = reg.next(), phase = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    // The register runs at its own clock. At 22050 Hz a new value comes every second frame and is
    // held in between; at 88200 Hz it steps twice per frame and only the later value is heard.
    phase += clock / OUTPUT_RATE;
    while (phase >= 1.0) {
      held = reg.next();
      phase -= 1.0;
    }
    // decay is the time in ms in which the level falls to about 37 percent. Zero means no fading
    // and keeps the division out.
    double env = decay > 0.0 ? std::exp(-(static_cast<double>(i) * 1000.0 / OUTPUT_RATE) / decay) : 1.0;
    out.data[i] = toSample(held * amp * env);
  }
  out.loopMode = loopMode(loop);
  out.loopEnd = static_cast<int32_t>(length);
  out.rate = toRate(OUTPUT_RATE);
  out.rootPitch = note * 256;
  return true;
}

// Kick, tom, snare and hat: one-shots at 44100 Hz.
bool drum(const std::string& kind, ParamReader& in, SampleDef& out) {
  const int32_t note = in.note("note", 60);
  const double ms = in.milliseconds("length", kind == "hat" ? 90.0 : kind == "snare" ? 220.0 : 300.0);
  const double decay = in.milliseconds("decay", kind == "hat" ? 25.0 : kind == "snare" ? 70.0 : kind == "kick" ? 110.0 : 160.0);
  const double start = in.decimal("pitch", kind == "kick" ? 160.0 : kind == "tom" ? 220.0 : 190.0, 1.0, 20000.0);
  // Falls back to the start pitch for snare and hat, so their tone does not sweep unless asked to.
  const double end = in.decimal("sweep", kind == "kick" ? 45.0 : kind == "tom" ? 110.0 : start, 1.0, 20000.0);
  const double mix = in.fraction("noise", kind == "snare" ? 0.7 : kind == "hat" ? 1.0 : 0.0);
  const double amp = in.fraction("amp", 0.8);
  NoiseRegister reg{static_cast<uint32_t>(in.integer("seed", 0x2D1, 1, 0x7FFF)), false};
  readCommon(in, out);
  if (!in.ok()) return false;
  const std::size_t length = std::max<std::size_t>(1, static_cast<std::size_t>(ms * OUTPUT_RATE / 1000.0));
  if (length > MAX_SAMPLES) {
    in.failWith("drum too long");
    return false;
  }
  out.data.resize(length);
  double phase = 0.0, previous = 0.0;
  // A sixth of the length, so the sweep is practically over by the end. A default kick has a glide
  // of 50 ms and has dropped from 160 to about 87 Hz by then.
  const double glide = ms / 6.0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) * 1000.0 / OUTPUT_RATE;
    const double f = end + (start - end) * std::exp(-t / glide);
    // The phase is summed step by step because the frequency changes; multiplying the current
    // frequency by the time would bend the pitch wrongly.
    phase += f / OUTPUT_RATE;
    double tone = std::sin(TWO_PI * phase);
    double n = reg.next();
    if (kind == "hat") {
      double high = (n - previous) * 0.5;  // a first difference keeps only the top of the noise
      previous = n;
      n = high;
    }
    // The two weights add up to 1, so the mix stays within full scale before amp and decay are
    // applied.
    double v = tone * (1.0 - mix) + n * mix;
    out.data[i] = toSample(v * amp * std::exp(-t / decay));
  }
  out.loopMode = 0;
  out.loopEnd = static_cast<int32_t>(length);
  out.rate = toRate(OUTPUT_RATE);
  out.rootPitch = note * 256;
  return true;
}

// Two-operator FM: an attack whose index and level move to their sustain values, then (when
// looping) one cycle at those values, seamless for whole-number ratios.
bool fm(ParamReader& in, SampleDef& out) {
  const int32_t note = in.note("note", 69);
  const double frequency = noteFrequency(note);
  const int64_t period = in.integer("period", std::max<int64_t>(2, std::llround(OUTPUT_RATE / frequency)), 2, 65536);
  const double ratio = in.decimal("ratio", 2.0, 0.0, 64.0);
  const double index = in.decimal("index", 3.0, 0.0, 64.0);
  // This is the modulation index that the attack settles on; the loudness it settles on is level.
  const double sustain = in.decimal("sustain", 0.5, 0.0, 64.0);
  const double ms = in.milliseconds("length", 300.0);
  const double level = in.fraction("level", 0.6);
  const std::string loop = in.word("loop", "forward", {"forward", "none"});
  const double amp = in.fraction("amp", 0.5);
  readCommon(in, out);
  const double rate = frequency * static_cast<double>(period);
  if (rate > MAX_RATE) in.failWith("period too long for this note");
  if (!in.ok()) return false;
  const std::size_t cycleLength = static_cast<std::size_t>(period);
  // The attack is rounded up to whole cycles so that the loop starts at phase 0. With a period of
  // 100 at rate 44000, 10 ms is 4.4 cycles and becomes 5, or 500 samples.
  std::size_t attack = static_cast<std::size_t>(std::ceil(ms / 1000.0 * rate / static_cast<double>(period))) * cycleLength;
  // At least one cycle, which also keeps attack from being zero where progress is divided by it.
  if (attack == 0) attack = cycleLength;
  const bool looping = loop == "forward";
  const std::size_t length = attack + (looping ? cycleLength : 0);
  if (length > MAX_SAMPLES) {
    in.failWith("fm tone too long");
    return false;
  }
  out.data.resize(length);
  // Subtracting this remainder and rescaling makes the curve reach exactly 0, so the attack meets
  // the sustain cycle without a jump. Halfway through, e is about 0.076, and the default index has
  // gone from 3 to about 0.69.
  const double floor = std::exp(-5.0);
  for (std::size_t i = 0; i < length; ++i) {
    double progress = i < attack ? static_cast<double>(i) / static_cast<double>(attack) : 1.0;
    double e = (std::exp(-5.0 * progress) - floor) / (1.0 - floor);  // 1 at the start, 0 at the end
    double modIndex = sustain + (index - sustain) * e;
    double gainNow = level + (1.0 - level) * e;
    // The phase restarts with the cycle. With a ratio of 1.25 the modulator ends at sin(2.5 pi) =
    // 1 and starts again at 0, which leaves a step; whole ratios return to 0.
    double phase = static_cast<double>(i % cycleLength) / static_cast<double>(period);
    double v = std::sin(TWO_PI * phase + modIndex * std::sin(TWO_PI * ratio * phase));
    out.data[i] = toSample(v * amp * gainNow);
  }
  out.loopMode = looping ? 1 : 0;
  out.loopStart = looping ? static_cast<int32_t>(attack) : 0;
  out.loopEnd = static_cast<int32_t>(length);
  out.rate = toRate(rate);
  out.rootPitch = note * 256;
  return true;
}

bool literal(ParamReader& in, SampleDef& out) {
  const std::string* values = in.raw("values");
  const int32_t note = in.note("note", 60);
  const double rate = in.decimal("rate", OUTPUT_RATE, 1.0, MAX_RATE);
  const std::string loop = in.word("loop", "none", {"forward", "pingpong", "none"});
  // Noted separately because the defaults of 0 below cannot tell a missing key from a given 0.
  const bool hasStart = in.has("loopstart"), hasEnd = in.has("loopend");
  int64_t loopStart = in.integer("loopstart", 0, 0, MAX_SAMPLES);
  int64_t loopEnd = in.integer("loopend", 0, 0, MAX_SAMPLES);
  readCommon(in, out);
  if (values == nullptr) in.failWith("data needs values=");
  if (!in.ok()) return false;
  for (const std::string& v : splitList(*values, ',')) {
    int64_t x;
    if (!parseInteger(v, x) || x < -32768 || x > 32767) {
      in.fail("values", v);
      return false;
    }
    // Appends, so out.data must come in empty.
    out.data.push_back(static_cast<int16_t>(x));
  }
  out.loopMode = loopMode(loop);
  // Without loopend the loop runs to the end of the data, whose size is known only now: four
  // values give an end of 4.
  if (!hasEnd) loopEnd = static_cast<int64_t>(out.data.size());
  if (!hasStart) loopStart = 0;
  // Checked only when looping. An empty list with a loop fails here too, as start and end are both
  // 0.
  if (out.loopMode != 0 && (loopStart >= loopEnd || loopEnd > static_cast<int64_t>(out.data.size()))) {
    in.failWith("the loop must lie inside the values");
    return false;
  }
  out.loopStart = static_cast<int32_t>(loopStart);
  out.loopEnd = static_cast<int32_t>(loopEnd);
  out.rate = toRate(rate);
  out.rootPitch = note * 256;
  return true;
}

}  // namespace

bool synthesizeSample(const std::string& kind, const Params& params, SampleDef& out,
                      std::string& error) {
  ParamReader in(params, error);
  bool made;
  if (kind == "pulse" || kind == "square" || kind == "triangle" || kind == "saw" || kind == "sine") {
    made = pitchedWave(kind, in, out);
  } else if (kind == "noise") {
    made = noise(in, out);
  } else if (kind == "kick" || kind == "snare" || kind == "hat" || kind == "tom") {
    made = drum(kind, in, out);
  } else if (kind == "fm") {
    made = fm(in, out);
  } else if (kind == "data") {
    made = literal(in, out);
  } else {
    error = "unknown sample kind '" + kind + "'";
    return false;
  }
  // An unknown key makes the result false even though out has already been filled, so out is to be
  // used only on true.
  return in.finish() && made;
}

}  // namespace zev::data
