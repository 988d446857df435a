// Top level of the song notation: definitions of samples, envelopes and instruments, the patterns'
// track lines, the order list and the tune starts.
#include "tools/data/song_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

#include "tools/data/song_synth.h"
#include "tools/data/song_values.h"

namespace zev::data {

namespace {

constexpr int32_t TUNE_COUNT = 14;
constexpr int32_t MAX_CHANNEL = 255;

// source points into the caller's list of sources, which must stay in place during the
// compilation. number counts the raw lines of the source, including those dropped as blank.
struct Line {
  const SongSource* source;
  int32_t number;
  std::string text;  // without comments
};

// A name cannot start with a digit, which lets orderTarget tell a position from a label, and
// cannot contain ':' or '=', which mark labels and parameters.
bool isName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// A '#' opens a comment only as the first visible character of a line; further on it is ordinary
// text, so "C#4 // lead" becomes "C#4". A "//" cuts the line wherever it stands, even inside a
// word.
std::string stripComment(const std::string& raw) {
  std::size_t first = raw.find_first_not_of(" \t\r");
  if (first != std::string::npos && raw[first] == '#') return "";
  std::size_t slash = raw.find("//");
  std::string text = slash == std::string::npos ? raw : raw.substr(0, slash);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// at points into Compiler::lines_. words[0] is the keyword; for samples, envelopes and
// instruments, words[1] is a name that scan has already checked, while a tune's words are checked
// in buildTunes.
struct Definition {
  const Line* at;
  std::vector<std::string> words;
};

// Compiles in two passes: scan sorts lines into definitions, pattern sources and order words, then
// the later steps turn names into list indices and fill the model. An index must equal the place
// of its entry in the model, which is why faulty entries are usually stored all the same. Errors
// are counted and do not stop the run, so one run reports as many as it can.
class Compiler {
 public:
  Compiler(SongModel& model, std::vector<Diagnostic>& diagnostics)
      : model_(model), diagnostics_(diagnostics) {}

  // The order of the steps matters. Every source is read before scan, which takes pointers into
  // lines_. Instruments look up samples and envelopes, tunes need the order labels and length, and
  // patterns come last because compilePattern is given the finished symbols.
  bool run(const std::vector<SongSource>& sources) {
    for (const SongSource& s : sources) readLines(s);
    scan();
    for (const Definition& d : samples_) defineSample(d);
    for (const Definition& d : envelopes_) defineEnvelope(d);
    for (const Definition& d : instruments_) defineInstrument(d);
    buildOrder();
    buildTunes();
    compilePatterns();
    return errors_ == 0;
  }

 private:
  void error(const Line* at, const std::string& message) {
    diagnostics_.push_back({at != nullptr ? at->source->name : "", at != nullptr ? at->number : 0,
                            message, false});
    ++errors_;
  }
  void warning(const Line* at, const std::string& message) {
    diagnostics_.push_back({at->source->name, at->number, message, true});
  }

  void readLines(const SongSource& source) {
    std::istringstream in(source.text);
    std::string raw;
    int32_t number = 0;
    while (std::getline(in, raw)) {
      ++number;
      std::string text = stripComment(raw);
      // Blank and comment lines are dropped after being counted, so that scan can take the first
      // word of a line without a test while the numbers still match the source.
      if (text.find_first_not_of(" \t") == std::string::npos) continue;
      lines_.push_back({&source, number, text});
    }
  }

  // Sorts the lines into definitions and blocks; nothing is resolved yet.
  void scan() {
    // The lines of all sources form one sequence. The block scanners return the index of their
    // 'end' line and the loop goes on behind it; without an 'end' they return the line count,
    // having taken in everything up to the last source's end.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      std::vector<std::string> w = words(line.text);
      const std::string& keyword = w[0];
      if (keyword == "sample" || keyword == "envelope" || keyword == "instrument") {
        if (w.size() < 2 || !isName(w[1])) {
          error(&line, keyword + " needs a name");
          continue;
        }
        auto& list = keyword == "sample" ? samples_ : keyword == "envelope" ? envelopes_ : instruments_;
        list.push_back({&line, w});
      } else if (keyword == "whole") {
        int64_t v;
        if (w.size() != 2 || !parseInteger(w[1], v) || v < 1 || v > 3840) {
          error(&line, "whole needs a number of ticks from 1 to 3840");
        } else {
          // Applies to the patterns that follow, since scanPattern copies the value when it meets
          // the pattern; earlier ones keep theirs.
          whole_ = static_cast<int32_t>(v);
        }
      } else if (keyword == "pattern") {
        i = scanPattern(i, w);
      } else if (keyword == "order") {
        i = scanOrder(i);
      } else if (keyword == "tune") {
        tunes_.push_back({&line, w});
      } else {
        error(&line, "unknown statement '" + keyword + "'");
      }
    }
  }

  // Collects one pattern's track lines as raw text for compilePattern and returns the index of the
  // 'end' line. Errors in the head do not stop it, because the body must still be consumed or its
  // lines would be taken for statements.
  std::size_t scanPattern(std::size_t i, const std::vector<std::string>& w) {
    const Line& head = lines_[i];
    PatternSource p;
    p.file = head.source->name;
    p.line = head.number;
    p.whole = whole_;
    if (w.size() < 2 || !isName(w[1])) error(&head, "pattern needs a name");
    if (w.size() >= 2) p.name = w[1];
    for (std::size_t k = 2; k < w.size(); ++k) {
      std::size_t eq = w[k].find('=');
      int64_t v;
      std::string key = w[k].substr(0, eq);
      if (eq == std::string::npos || !parseInteger(w[k].substr(eq + 1), v) || v < 1) {
        error(&head, "bad pattern option '" + w[k] + "'");
      } else if (key == "speed" && v <= 255) {
        p.speed = static_cast<int32_t>(v);
      } else if (key == "whole" && v <= 3840) {
        p.whole = static_cast<int32_t>(v);
      } else {
        error(&head, "bad pattern option '" + w[k] + "'");
      }
    }
    std::size_t j = i + 1;
    for (; j < lines_.size(); ++j) {
      const Line& line = lines_[j];
      std::string trimmed = line.text.substr(line.text.find_first_not_of(" \t"));
      if (words(trimmed)[0] == "end") break;
      // A line that starts with a channel number or "ctl" and a colon opens a track line; any
      // other line goes on with the track above it.
      std::size_t colon = trimmed.find(':');
      std::string label = colon == std::string::npos ? "" : trimmed.substr(0, colon);
      while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
      int64_t channel = CONTROL_TRACK;
      // A colon alone does not make a label, as the text before it must be "ctl" or start with a
      // digit. So "3 : ..." opens channel 3, while a line such as "x:4" goes on with the track
      // above.
      const bool labelled = colon != std::string::npos &&
                            (label == "ctl" || (!label.empty() && std::isdigit(static_cast<unsigned char>(label[0]))));
      if (!labelled) {
        if (p.tracks.empty()) {
          error(&line, "a track line starts with its channel number or 'ctl' and a colon");
        } else {
          // A continuation becomes an entry of its own on the same channel, which keeps its own
          // line number for messages.
          p.tracks.push_back({p.tracks.back().channel, trimmed, line.number});
        }
        continue;
      }
      if (label != "ctl" && (!parseInteger(label, channel) || channel < 0 || channel > MAX_CHANNEL)) {
        error(&line, "track label '" + label + "' is neither a channel 0..255 nor 'ctl'");
        continue;
      }
      p.tracks.push_back({static_cast<int32_t>(channel), trimmed.substr(colon + 1), line.number});
    }
    if (j >= lines_.size()) error(&head, "pattern '" + p.name + "' has no 'end'");
    if (!p.name.empty()) {
      if (patternIndex_.count(p.name) != 0) error(&head, "pattern '" + p.name + "' is defined twice");
      // The index is the place in patternSources_, and compilePatterns adds one model pattern per
      // source in the same sequence, so it also fits model_.patterns. After a double definition
      // the name refers to the later one. A pattern without a name is not stored.
      patternIndex_[p.name] = static_cast<int32_t>(patternSources_.size());
      patternSources_.push_back(p);
      patternLines_.push_back(&head);
    }
    return j;
  }

  std::size_t scanOrder(std::size_t i) {
    std::size_t j = i + 1;
    for (; j < lines_.size(); ++j) {
      std::vector<std::string> w = words(lines_[j].text);
      if (w[0] == "end") break;
      // Each word keeps its line for later messages. Several order blocks simply add to one list.
      for (const std::string& word : w) orderWords_.push_back({&lines_[j], word});
    }
    if (j >= lines_.size()) error(&lines_[i], "order has no 'end'");
    return j;
  }

  // key=value words after the first `skip` words.
  bool params(const Definition& d, std::size_t skip, Params& out) {
    // Splits at the first '=', so a value may contain more of them, and a repeated key takes its
    // last value. On a malformed word it stops; the pairs before it remain in out.
    for (std::size_t k = skip; k < d.words.size(); ++k) {
      std::size_t eq = d.words[k].find('=');
      if (eq == std::string::npos || eq == 0) {
        error(d.at, "expected key=value, found '" + d.words[k] + "'");
        return false;
      }
      out[d.words[k].substr(0, eq)] = d.words[k].substr(eq + 1);
    }
    return true;
  }

  // Gives the name the next free index in list. After a true result the caller must append exactly
  // one entry, even if the rest of the definition is bad, or later names would point at the wrong
  // entries. A duplicate name keeps its first index and nothing may be appended.
  template <typename T>
  bool claim(std::map<std::string, int32_t>& names, const Definition& d, std::vector<T>& list,
             const char* kind) {
    if (names.count(d.words[1]) != 0) {
      error(d.at, std::string(kind) + " '" + d.words[1] + "' is defined twice");
      return false;
    }
    names[d.words[1]] = static_cast<int32_t>(list.size());
    return true;
  }

  void defineSample(const Definition& d) {
    if (d.words.size() < 3) {
      error(d.at, "sample needs a kind");
      return;
    }
    if (!claim(symbols_.samples, d, model_.samples, "sample")) return;
    SampleDef s;
    s.name = d.words[1];
    Params p;
    std::string message;
    // A failed sample is still appended below, because claim has already given out its index.
    if (params(d, 3, p) && !synthesizeSample(d.words[2], p, s, message)) error(d.at, message);
    model_.samples.push_back(std::move(s));
  }

  void defineEnvelope(const Definition& d) {
    if (!claim(envelopeIndex_, d, model_.envelopes, "envelope")) return;
    // The slot is taken first so that a bad definition does not shift the numbers of later ones.
    const std::size_t slot = model_.envelopes.size();
    model_.envelopes.push_back({});
    EnvelopeDef e;
    e.name = d.words[1];
    // If the build fails, the slot keeps a default envelope that carries the name, so references
    // to it still resolve.
    if (buildEnvelope(d, e)) model_.envelopes[slot] = std::move(e);
    model_.envelopes[slot].name = d.words[1];
  }

  // Turns the points into a table with one value per tick, from tick 0 to the last point. Values
  // are read as gain, pitch offset or pan according to the kind. adsr is rewritten as four points
  // and then takes the same path as points=.
  bool buildEnvelope(const Definition& d, EnvelopeDef& e) {
    const std::string kind = d.words.size() > 2 ? d.words[2] : "";
    if (kind != "vol" && kind != "pitch" && kind != "pan") {
      error(d.at, "envelope kind is vol, pitch or pan");
      return false;
    }
    Params p;
    if (!params(d, 3, p)) return false;
    auto value = [&](const std::string& text, int32_t& v) {
      if (kind == "vol") return parseGain(text, v);
      if (kind == "pitch") return parsePitchOffset(text, v);
      return parsePan(text, v);
    };
    std::vector<std::pair<int64_t, int32_t>> points;
    for (const auto& [key, text] : p) {
      if (key == "points") {
        for (const std::string& item : splitList(text, ',')) {
          std::size_t colon = item.find(':');
          int64_t tick;
          int32_t v;
          if (colon == std::string::npos || !parseInteger(item.substr(0, colon), tick) || tick < 0 ||
              tick > 100000 || !value(item.substr(colon + 1), v)) {
            error(d.at, "bad envelope point '" + item + "'");
            return false;
          }
          points.push_back({tick, v});
        }
      } else if (key == "adsr") {
        std::vector<std::string> parts = splitList(text, ',');
        int64_t a, dd, r;
        int32_t s;
        if (kind != "vol" || parts.size() != 4 || !parseInteger(parts[0], a) || !parseInteger(parts[1], dd) ||
            !parseGain(parts[2], s) || !parseInteger(parts[3], r) || a < 0 || dd < 0 || r < 0 ||
            a + dd + r > 100000) {
          error(d.at, "adsr is attack,decay,sustain,release: ticks, ticks, a level and ticks (vol only)");
          return false;
        }
        const int64_t held = a + dd;
        // With attack 4, decay 6 and release 20 the points are 0:0, 4:0x10000, 10:s and 30:0, and
        // the sustain range is tick 10 alone. Without an attack, tick 0 starts at full level. The
        // release lasts at least one tick so that the final 0 does not overwrite the sustain
        // level.
        points = {{0, a == 0 ? 0x10000 : 0}, {a, 0x10000}, {held, s}, {held + std::max<int64_t>(r, 1), 0}};
        e.flags |= 0x10;
        e.sustainStart = static_cast<int32_t>(held);
        e.sustainEnd = e.sustainStart + 1;
      } else if (key != "sustain" && key != "loop") {
        error(d.at, "unknown envelope parameter '" + key + "'");
        return false;
      }
    }
    if (points.empty()) {
      error(d.at, "envelope needs points= or adsr=");
      return false;
    }
    // The sort is stable so that points on the same tick keep their written order. That order
    // decides which value the tick ends up with.
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    const int64_t length = points.back().first + 1;
    // Filling with the first value covers the ticks before the first point, and the whole table
    // when there is one point and the loop below does not run. Ticks are capped at 100000, which
    // bounds the size.
    e.values.assign(static_cast<std::size_t>(length), points.front().second);
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      const auto [t0, v0] = points[k];
      const auto [t1, v1] = points[k + 1];
      for (int64_t t = t0; t <= t1; ++t) {
        // From 0 at tick 0 to 0x10000 at tick 4, tick 1 has f = 0.25 and becomes 16384. Two points
        // on one tick take f = 1, so the later value wins there and the envelope steps instead of
        // dividing by zero.
        double f = t1 == t0 ? 1.0 : static_cast<double>(t - t0) / static_cast<double>(t1 - t0);
        e.values[static_cast<std::size_t>(t)] =
            static_cast<int32_t>(std::llround(v0 + (static_cast<double>(v1) - v0) * f));
      }
    }
    bool ok = true;
    // Does nothing when the key is absent. The text names the last tick inclusively while the
    // stored end is one past it: 10..12 is kept as 10 and 13.
    auto range = [&](const char* key, int32_t flag, int32_t& start, int32_t& end) {
      auto it = p.find(key);
      if (it == p.end()) return;
      int64_t first, last;
      if (!parseRange(it->second, first, last) || first < 0 || last >= length) {
        error(d.at, std::string(key) + " must be a tick or a range a..b inside the envelope");
        ok = false;
        return;
      }
      e.flags |= flag;
      start = static_cast<int32_t>(first);
      end = static_cast<int32_t>(last + 1);
    };
    // Runs after the points are built, because it needs the length; an explicit sustain= therefore
    // replaces the range that adsr set.
    range("sustain", 0x10, e.sustainStart, e.sustainEnd);
    range("loop", 0x01, e.loopStart, e.loopEnd);
    return ok;
  }

  // Reads the parts from left to right and stops at the first bad one. m is written only when
  // every part is good, so a failed vibrato or tremolo leaves the defaults.
  bool modulation(const Line* at, const std::string& text, bool vibrato, ModulationDef& m) {
    std::vector<std::string> parts = splitList(text, ',');
    int32_t depth;
    double speed = 0;
    int32_t wave = 0;
    int64_t ramp = 0;
    bool ok = parts.size() >= 2 && parts.size() <= 4;
    if (ok) ok = vibrato ? parsePitchOffset(parts[0], depth) : parseGain(parts[0], depth);
    if (ok) {
      std::string s = parts[1];
      if (s.size() > 2 && s.substr(s.size() - 2) == "hz") {
        // At the natural tempo of 50 ticks a second, 1024 phase steps make one cycle.
        ok = parseDecimal(s.substr(0, s.size() - 2), speed);
        speed = speed * 1024.0 / 50.0;
      } else {
        ok = parseDecimal(s, speed);
      }
      // The limit applies after the conversion from hz, so 50hz (1024) is the highest accepted. As
      // an example within it, 6hz is 122.88 and is stored as 123.
      ok = ok && speed >= 0 && speed <= 1024;
    }
    if (ok && parts.size() >= 3) ok = parseWaveform(parts[2], wave);
    if (ok && parts.size() >= 4) ok = parseInteger(parts[3], ramp) && ramp >= 0 && ramp <= 100000;
    if (!ok) {
      error(at, std::string(vibrato ? "vibrato" : "tremolo") +
                    " is depth,speed[,waveform[,ramp ticks]] (speed in phase steps or Nhz)");
      return false;
    }
    m.enabled = 1;
    m.depth = depth;
    m.speed = static_cast<int32_t>(std::lround(speed));
    m.waveform = wave;
    // The step is rounded up so that the full 0x10000 is reached within the given ticks: a ramp of
    // 3 gives 21846, and three steps make 65538. Rounding up also keeps long ramps from getting a
    // step of 0. A ramp of 0 takes the whole way in one step.
    m.rampSpeed = ramp == 0 ? 0x10000 : static_cast<int32_t>((0x10000 + ramp - 1) / ramp);
    return true;
  }

  void defineInstrument(const Definition& d) {
    if (!claim(symbols_.instruments, d, model_.instruments, "instrument")) return;
    InstrumentDef ins;
    ins.name = d.words[1];
    Params p;
    // The result is not needed: params has reported any error itself, and the instrument must be
    // stored in either case to match the index from claim.
    params(d, 2, p);
    auto sampleNamed = [&](const std::string& name, int32_t& index) {
      auto it = symbols_.samples.find(name);
      if (it == symbols_.samples.end()) {
        error(d.at, "no sample named '" + name + "'");
        return false;
      }
      index = it->second;
      return true;
    };
    // Without the key, index keeps its default; an unknown name is reported and leaves it alone
    // too.
    auto envelopeNamed = [&](const char* key, int32_t& index) {
      auto it = p.find(key);
      if (it == p.end()) return;
      auto e = envelopeIndex_.find(it->second);
      if (e == envelopeIndex_.end()) {
        error(d.at, "no envelope named '" + it->second + "'");
        return;
      }
      index = e->second;
    };
    bool mapped = false;
    for (const auto& [key, text] : p) {
      if (key == "sample") {
        int32_t s;
        if (sampleNamed(text, s)) std::fill(std::begin(ins.keyMap), std::end(ins.keyMap), s);
        // Set even if the sample was not found, so that the message about a missing sample= or
        // map= is not added to that error.
        mapped = true;
      } else if (key == "map") {
        // Ranges of notes to samples; later ranges win, notes outside every range take the first.
        std::vector<std::string> entries = splitList(text, ',');
        bool first = true;
        for (const std::string& entry : entries) {
          std::size_t colon = entry.find(':');
          std::size_t dash = entry.find('-', 1);
          int32_t low, high, s;
          // In "C2-B3:bass" the dash is at 2 and the colon at 5, which gives "C2", "B3" and
          // "bass". A dash behind the colon belongs to the sample name and does not count as a
          // range.
          if (colon == std::string::npos || dash == std::string::npos || dash > colon ||
              !parseNote(entry.substr(0, dash), low) || !parseNote(entry.substr(dash + 1, colon - dash - 1), high) ||
              low > high) {
            error(d.at, "map entries are LOW-HIGH:SAMPLE, found '" + entry + "'");
            continue;
          }
          if (!sampleNamed(entry.substr(colon + 1), s)) continue;
          if (first && p.count("sample") == 0) std::fill(std::begin(ins.keyMap), std::end(ins.keyMap), s);
          // Entries skipped above leave first set, so it is the first usable entry that counts as
          // the first.
          first = false;
          for (int32_t n = low; n <= high; ++n) ins.keyMap[n] = s;
        }
        mapped = true;
      } else if (key == "volenv" || key == "pitchenv" || key == "panenv") {
        // handled below
      } else if (key == "fadeout") {
        int64_t ticks;
        if (!parseInteger(text, ticks) || ticks < 0 || ticks > 0x10000) {
          error(d.at, "fadeout is the number of ticks a released note takes to fade out");
        } else {
          // Rounded up so that the fade is complete within the given ticks: 100 ticks give 656,
          // and 100 steps of that make 65600, just over 0x10000. The upper limit of 0x10000 ticks
          // corresponds to a step of 1.
          ins.fadeOutSpeed = ticks == 0 ? 0 : static_cast<int32_t>((0x10000 + ticks - 1) / ticks);
        }
      } else if (key == "fadespeed") {
        if (!parseGain(text, ins.fadeOutSpeed)) error(d.at, "fadespeed is a gain per tick");
      } else if (key == "vibrato") {
        modulation(d.at, text, true, ins.vibrato);
      } else if (key == "tremolo") {
        modulation(d.at, text, false, ins.tremolo);
      } else {
        error(d.at, "unknown instrument parameter '" + key + "'");
      }
    }
    if (!mapped) error(d.at, "instrument needs sample= or map=");
    envelopeNamed("volenv", ins.volumeEnvelope);
    envelopeNamed("pitchenv", ins.pitchEnvelope);
    envelopeNamed("panenv", ins.panEnvelope);
    model_.instruments.push_back(ins);
  }

  // Turns the order words into pattern indices. A word that ends in ':' waits as the label of the
  // next pattern found: "intro loop: verse chorus" gives three positions with loop at 1. An
  // unknown pattern takes up no position, and a waiting label moves on past it.
  void buildOrder() {
    std::string label;
    const Line* labelAt = nullptr;
    for (const auto& [at, word] : orderWords_) {
      if (word.back() == ':') {
        if (!label.empty()) error(labelAt, "label '" + label + "' names no pattern");
        label = word.substr(0, word.size() - 1);
        labelAt = at;
        if (!isName(label)) error(at, "bad label '" + label + "'");
        continue;
      }
      auto it = patternIndex_.find(word);
      if (it == patternIndex_.end()) {
        error(at, "no pattern named '" + word + "'");
        continue;
      }
      if (!label.empty()) {
        if (symbols_.orderLabels.count(label) != 0) error(at, "label '" + label + "' is used twice");
        // Taken before the push below, so the size is the position that the pattern is about to
        // get.
        symbols_.orderLabels[label] = static_cast<int32_t>(model_.order.size());
        label.clear();
      }
      model_.order.push_back(it->second);
    }
    if (!label.empty()) error(labelAt, "label '" + label + "' names no pattern");
    // orderTarget checks against this length, so it has to be set before buildTunes runs.
    symbols_.orderLength = static_cast<int32_t>(model_.order.size());
    model_.orderLabels = symbols_.orderLabels;
  }

  // Accepts a position number or an order label; a number is tried first, and names cannot start
  // with a digit. position is meaningful only when the result is true.
  bool orderTarget(const Line* at, const std::string& text, int32_t& position) {
    int64_t v;
    if (parseInteger(text, v)) {
      position = static_cast<int32_t>(v);
    } else {
      auto it = symbols_.orderLabels.find(text);
      if (it == symbols_.orderLabels.end()) {
        error(at, "no order label '" + text + "'");
        return false;
      }
      position = it->second;
    }
    if (position < 0 || position >= symbols_.orderLength) {
      error(at, "order position " + std::to_string(position) + " is outside the order list");
      return false;
    }
    return true;
  }

  // Fills one start per tune number, with -1 for a number not declared. "tune 3-5 theme" gives
  // tunes 3, 4 and 5 the position of the label theme. If a number is declared twice, the error is
  // reported and the later start is kept.
  void buildTunes() {
    std::vector<int32_t> starts;
    std::vector<const Line*> declaredAt;
    for (const Definition& t : tunes_) {
      int64_t first, last;
      int32_t position;
      std::string range = t.words.size() == 3 ? t.words[1] : "";
      std::size_t dash = range.find('-');
      bool ok = t.words.size() == 3;
      if (ok && dash != std::string::npos) {
        ok = parseInteger(range.substr(0, dash), first) && parseInteger(range.substr(dash + 1), last);
      } else if (ok) {
        ok = parseInteger(range, first);
        last = first;
      }
      // The cap of 1000 bounds how far the tables below can grow. The earlier part of the test
      // matters too: first and last are compared only when they were parsed.
      if (!ok || first < 0 || last < first || last > 1000) {
        error(t.at, "tune is: tune N TARGET or tune A-B TARGET");
        continue;
      }
      if (!orderTarget(t.at, t.words[2], position)) continue;
      // The start is stored despite this error, so the same tune is not reported again as having
      // none.
      if (position == 0) error(t.at, "no tune can start at order position 0; it can never be requested");
      if (starts.size() <= static_cast<std::size_t>(last)) {
        starts.resize(static_cast<std::size_t>(last) + 1, -1);
        declaredAt.resize(static_cast<std::size_t>(last) + 1, nullptr);
      }
      for (int64_t n = first; n <= last; ++n) {
        if (declaredAt[n] != nullptr) error(t.at, "tune " + std::to_string(n) + " is declared twice");
        starts[n] = position;
        declaredAt[n] = t.at;
      }
    }
    // Padding to 14 makes missing tunes show up as -1 in the loop below. Gaps above 13 are
    // reported as well: if 20 is declared, 14 to 19 must be.
    if (starts.size() < TUNE_COUNT) starts.resize(TUNE_COUNT, -1);
    for (std::size_t n = 0; n < starts.size(); ++n) {
      if (starts[n] < 0) {
        error(nullptr, "tune " + std::to_string(n) + " has no start position (declare tunes 0 to 13)");
      }
    }
    model_.tuneStarts = starts;
  }

  // Compiles patterns outside the order list too, with a warning, so their errors still come to
  // light. A pattern that fails is stored nevertheless, because the order list refers to patterns
  // by index. It adds one to errors_ however many messages it produced.
  void compilePatterns() {
    std::set<int32_t> used(model_.order.begin(), model_.order.end());
    for (std::size_t i = 0; i < patternSources_.size(); ++i) {
      PatternDef def;
      def.name = patternSources_[i].name;
      if (!compilePattern(patternSources_[i], symbols_, def, diagnostics_)) ++errors_;
      if (used.count(static_cast<int32_t>(i)) == 0) warning(patternLines_[i], "pattern '" + def.name + "' is not in the order list");
      model_.patterns.push_back(std::move(def));
    }
  }

  SongModel& model_;
  std::vector<Diagnostic>& diagnostics_;
  int32_t errors_ = 0;
  int32_t whole_ = 96;
  // Definitions, order words and patternLines_ point at its elements, so no line may be added once
  // scan has begun.
  std::vector<Line> lines_;
  std::vector<Definition> samples_, envelopes_, instruments_, tunes_;
  std::vector<std::pair<const Line*, std::string>> orderWords_;
  std::vector<PatternSource> patternSources_;
  std::vector<const Line*> patternLines_;
  std::map<std::string, int32_t> patternIndex_;
  // Kept apart from symbols_ because only instruments refer to envelopes, and those are resolved
  // here before compilePattern is called.
  std::map<std::string, int32_t> envelopeIndex_;
  SongSymbols symbols_;
};

}  // namespace

std::string formatDiagnostic(const Diagnostic& d) {
  std::string where = d.file.empty() ? "song" : d.file;
  if (d.line > 0) {
    where += ':';
    where += std::to_string(d.line);
  }
  where += d.warning ? ": warning: " : ": error: ";
  where += d.message;
  return where;
}

// Starts from an empty model but appends to diagnostics without clearing it. True means that no
// errors were found, though there may be warnings; after false the model may be partly filled.
bool compileSong(const std::vector<SongSource>& sources, SongModel& model,
                 std::vector<Diagnostic>& diagnostics) {
  model = SongModel{};
  Compiler compiler(model, diagnostics);
  return compiler.run(sources);
}

}  // namespace zev::data
