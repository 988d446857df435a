// The track language of the song notation: MML notes, rests and settings, repeats, and the
// brace commands that reach every sequencer event. Tracks run in parallel in ticks; the pattern's
// speed turns ticks into the row and tick positions the sequencer uses.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "tools/data/song_compiler.h"
#include "tools/data/song_mml_tokens.h"
#include "tools/data/song_values.h"

namespace zev::data {

namespace {

// playTrack() reports an error once a track's tick passes this bound, which also limits the memory
// of place(), since that keeps one table entry per tick.
constexpr int64_t MAX_PATTERN_TICKS = 1000000;
constexpr int32_t KEY_BOTH = 3;
// The flag bits are ORed over a value, so the value must leave them clear. Positions from
// rowTick() reach at most 0xFFFFF * 256 + 255 = 0x0FFFFFFF and {pos} rejects samples above
// 0x0FFFFFFF, which keeps bits 30 and 31 free.
constexpr int32_t RESTART_BIT = 0x40000000;
constexpr int32_t STOP_BIT = static_cast<int32_t>(0x80000000u);

// An event still placed by absolute tick. The list fills in reading order, not time order, because
// tracks are read one after another and key offs are written late; place() sorts it.
struct RawEvent {
  int64_t tick;
  // Reading order across the whole pattern, which decides between events on the same tick.
  int64_t seq;
  int32_t channel;
  int32_t code;
  int32_t parameter;
  int32_t line;
};

// Commands whose position is known only once every track is read.
struct LateEvent {
  enum Kind { LoopBackMark, Loop } kind;
  int64_t tick;
  // Taken when the command is read, so the event that place() builds from it keeps its rank among
  // events of its tick.
  int64_t seq;
  int32_t channel;
  std::string mark;
  int32_t parameter;  // times for Loop, the stop bit for LoopBackMark
  int32_t line;
};

// True for the codes written by {goto}, {jumpnow}, {breaknow} and {next}. place() sorts them
// behind the other events of their tick, so that those come before the move.
bool immediateMove(int32_t code) { return code == 0x111 || code == 0x180 || code == 0x1F0; }

// Works in two stages: the tracks are played one by one into shared lists of events, marks and
// ends, then place() turns ticks into positions. Nothing is reset between runs, so an object
// serves a single run().
class PatternCompiler {
 public:
  PatternCompiler(const PatternSource& source, const SongSymbols& symbols,
                  std::vector<Diagnostic>& diagnostics)
      : source_(source), symbols_(symbols), diagnostics_(diagnostics) {}

  // Events are appended to out. Use them only when the result is true: place() can report an error
  // for a loop or mark and still append the rest.
  bool run(PatternDef& out) {
    const TokenError report = [this](int32_t line, const std::string& message) { error(line, message); };
    std::map<int32_t, std::vector<Token>> tracks;
    std::vector<int32_t> trackOrder;
    for (const TrackLine& line : source_.tracks) {
      // Keeps the order in which channels first appear. Lines of one channel join into one token
      // list, so octave, default length and other settings carry over from line to line, and a
      // repeat is expanded over the joined list.
      if (tracks.count(line.channel) == 0) trackOrder.push_back(line.channel);
      tokenizeTrack(line, tracks[line.channel], report);
    }
    for (int32_t channel : trackOrder) {
      std::vector<Token> expanded;
      expandRepeats(tracks[channel], expanded, report);
      playTrack(channel, expanded);
    }
    // Marks and speed changes may sit in a track other than the one that depends on them, so
    // positions have to wait until the last track is played.
    if (errors_ == 0) place(out);
    return errors_ == 0;
  }

 private:
  void error(int32_t line, const std::string& message) {
    diagnostics_.push_back({source_.file, line, "pattern '" + source_.name + "': " + message, false});
    ++errors_;
  }
  void warning(int32_t line, const std::string& message) {
    diagnostics_.push_back({source_.file, line, "pattern '" + source_.name + "': " + message, true});
  }

  // --- playing a track ---

  struct State {
    int32_t channel = 0;
    bool control = false;
    int64_t tick = 0;
    int32_t octave = 4;
    std::vector<LengthPart> defaultLength{LengthPart{true, false, 4, 0}};
    // Sounding part of a note in eighths of its length; 8 holds it for the full length.
    int32_t gate = 8;
    int32_t transpose = 0;
    int32_t detune = 0;
    // Step of the glide for a note reached by portamento, set by {porta}.
    int32_t porta = 32;
    bool slurNext = false;
    bool portaNext = false;
    // The key off of the last note is held back here until the next token shows whether that note
    // is cut or carried on by a slur or portamento.
    bool offPending = false;
    int64_t offTick = 0;
  };

  // Adds up the parts of a length. With a whole note of 96 ticks, 1/4 is 24 ticks, one dot makes
  // it 24 + 12 = 36 and two dots 24 + 12 + 6 = 42. Lengths that do not divide evenly are errors
  // instead of being rounded, so parallel tracks cannot drift apart.
  int64_t ticksOf(const std::vector<LengthPart>& parts, const State& st, int32_t line) {
    int64_t total = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      LengthPart part = parts[i];
      if (!part.given) {
        // A bare note takes the default length, and its dots add to it.
        int32_t dots = part.dots;
        part = st.defaultLength[0];
        part.dots += dots;
      }
      int64_t base;
      if (part.ticks) {
        base = part.value;
      } else {
        if (part.value < 1 || source_.whole % part.value != 0) {
          error(line, "length 1/" + std::to_string(part.value) + " is not a whole number of ticks (whole note " +
                          std::to_string(source_.whole) + " ticks)");
          return 0;
        }
        base = source_.whole / part.value;
      }
      int64_t length = base, add = base;
      // Each dot adds half of the previous addition. From 24 the additions are 12, 6 and 3; a
      // fourth dot would have to halve 3 and is refused.
      for (int32_t d = 0; d < part.dots; ++d) {
        if (add % 2 != 0) {
          error(line, "a dot halves an odd number of ticks");
          return 0;
        }
        add /= 2;
        length += add;
      }
      total += length;
    }
    if (total < 1) error(line, "a note or rest needs at least one tick");
    return total;
  }

  // The tick is passed apart from st.tick because a held-back key off belongs to an earlier moment
  // than the one the track has reached.
  void emit(const State& st, int64_t tick, int32_t code, int32_t parameter, int32_t line) {
    events_.push_back({tick, seq_++, st.control ? 0 : st.channel, code, parameter, line});
  }

  // Must run before the next note's events are emitted. At gate 8 the key off falls on the same
  // tick as the next key on, and its lower seq puts it first; the other way round it would release
  // the new note.
  void flushOff(State& st, int32_t line) {
    if (st.offPending) emit(st, st.offTick, 0xA11, 2, line);
    st.offPending = false;
  }

  void playNote(State& st, int64_t note, const std::vector<LengthPart>& length, int32_t line) {
    if (st.control) {
      error(line, "notes belong in channel tracks, not in 'ctl'");
      return;
    }
    const int64_t duration = ticksOf(length, st, line);
    // The range check follows the transposition, so a written note may lie outside 0..127 as long
    // as the transposed one does not.
    note += st.transpose;
    if (note < 0 || note > 127) {
      error(line, "note " + std::to_string(note) + " is outside 0..127");
      return;
    }
    // Pitch counts 256 units to a semitone: note 60 with detune 16 gives 60 * 256 + 16 = 15376.
    const int32_t pitch = static_cast<int32_t>(note * 256 + st.detune);
    const bool legato = st.slurNext || st.portaNext;
    // Dropping the pending key off lets the previous note sound on into this one.
    if (legato) {
      st.offPending = false;
    } else {
      flushOff(st, line);
    }
    // A portamento note sends a step, a target pitch and the slide control instead of setting the
    // pitch at once. It sends no key on or sample restart, as the sounding note carries on.
    if (st.portaNext) {
      emit(st, st.tick, 0x1311, st.porta, line);
      emit(st, st.tick, 0x1315, pitch, line);
      emit(st, st.tick, 0x1319, 1, line);
    } else {
      emit(st, st.tick, 0x1301, pitch, line);
      emit(st, st.tick, 0x811, 0, line);
      // A slurred note changes pitch without restarting the sample or keying on again.
      if (!legato) {
        emit(st, st.tick, 0xC01, RESTART_BIT, line);
        emit(st, st.tick, 0xA01, KEY_BOTH, line);
      }
    }
    st.offPending = true;
    // A length of 24 at gate 6 gives 24 * 6 / 8 = 18 ticks. The minimum of 1 keeps the key off
    // from landing on the note's own key on, as a length of 1 at gate 4 would round down to 0.
    st.offTick = st.tick + std::max<int64_t>(1, duration * st.gate / 8);
    st.tick += duration;
    st.slurNext = st.portaNext = false;
  }

  // A track begins at tick 0 with fresh settings, so tracks run in parallel although they are read
  // in turn. Reading stops at 20 errors, counted over the whole pattern.
  void playTrack(int32_t channel, const std::vector<Token>& tokens) {
    State st;
    st.control = channel == CONTROL_TRACK;
    st.channel = st.control ? 0 : channel;
    for (std::size_t i = 0; i < tokens.size() && errors_ < 20; ++i) {
      const Token& t = tokens[i];
      switch (t.kind) {
        case Tok::Note:
          // Octave 4 with value 0 gives (4 + 1) * 12 = 60.
          playNote(st, (st.octave + 1) * 12 + t.value, t.length, t.line);
          break;
        case Tok::NoteNumber:
          playNote(st, t.value, t.length, t.line);
          break;
        case Tok::Rest: {
          const int64_t duration = ticksOf(t.length, st, t.line);
          // A rest ends the previous note at its gated tick and cancels a waiting slur or
          // portamento, so the note after it keys on afresh.
          flushOff(st, t.line);
          st.tick += duration;
          st.slurNext = st.portaNext = false;
          break;
        }
        case Tok::Octave:
          if (t.value > 9) error(t.line, "octaves run from 0 to 9");
          st.octave = static_cast<int32_t>(t.value);
          break;
        case Tok::OctaveUp:
          // The steps up and down have no range check of their own; playNote() checks the
          // resulting note number.
          ++st.octave;
          break;
        case Tok::OctaveDown:
          --st.octave;
          break;
        case Tok::Length:
          st.defaultLength = t.length;
          // Called for its error reports alone, so that a bad default length is reported where it
          // is set.
          ticksOf(t.length, st, t.line);
          break;
        case Tok::Volume:
          if (t.value > 15) error(t.line, "v runs from 0 to 15");
          // Maps 0..15 to 0..0x10000, with the added 7 rounding to nearest: 15 gives exactly
          // 65536, and 8 gives 524295 / 15 = 34953.
          emit(st, st.tick, 0x1101, static_cast<int32_t>((t.value * 0x10000 + 7) / 15), t.line);
          break;
        case Tok::Pan: {
          int32_t pan;
          if (!parsePan(t.text, pan)) {
            error(t.line, "p runs from -100 (left) to 100 (right)");
          } else {
            emit(st, st.tick, 0x1201, pan, t.line);
          }
          break;
        }
        case Tok::Gate:
          if (t.value < 1 || t.value > 8) error(t.line, "q runs from 1 to 8");
          st.gate = static_cast<int32_t>(t.value);
          break;
        case Tok::Transpose:
          st.transpose = static_cast<int32_t>(t.value);
          break;
        case Tok::Tempo:
          if (t.value < 1 || t.value > 10000) error(t.line, "t needs a tempo from 1 to 10000");
          emit(st, st.tick, 0x221, static_cast<int32_t>(t.value), t.line);
          break;
        case Tok::Instrument:
          instrument(st, t.text, t.line);
          break;
        case Tok::Slur:
          st.slurNext = true;
          break;
        case Tok::Porta:
          st.portaNext = true;
          break;
        case Tok::Brace:
          command(st, t.text, t.line);
          break;
        default:
          break;
      }
      // Checked after each token, so a long track is stopped before place() could size its table
      // by it.
      if (st.tick > MAX_PATTERN_TICKS) {
        error(t.line, "the pattern is longer than " + std::to_string(MAX_PATTERN_TICKS) + " ticks");
        return;
      }
    }
    // No further token will release the last note, so its key off is written here.
    flushOff(st, tokens.empty() ? source_.line : tokens.back().line);
    // Recorded even where no event falls on the tick: a {mark} after a trailing rest must still
    // have an entry in the position table of place().
    trackEnds_.push_back(st.tick);
  }

  void instrument(State& st, const std::string& name, int32_t line) {
    int64_t index;
    // A name that reads as an integer is taken as an index and is not looked up among the names.
    if (parseInteger(name, index)) {
      if (index < 0 || index >= static_cast<int64_t>(symbols_.instruments.size())) {
        error(line, "no instrument number " + name);
        return;
      }
    } else {
      auto it = symbols_.instruments.find(name);
      if (it == symbols_.instruments.end()) {
        error(line, "no instrument named '" + name + "'");
        return;
      }
      index = it->second;
    }
    emit(st, st.tick, 0x821, static_cast<int32_t>(index), line);
  }

  // --- brace commands ---

  bool orderTarget(const std::string& text, int32_t line, int32_t& position) {
    int64_t v;
    if (parseInteger(text, v)) {
      position = static_cast<int32_t>(v);
    } else {
      // The search starts at the second character, so a sign in front belongs to the label. With
      // "verse" at position 4, "verse-1" splits into "verse" and -1 and gives 3.
      std::size_t sign = text.find_first_of("+-", 1);
      std::string label = text.substr(0, sign);
      int64_t offset = 0;
      if (sign != std::string::npos && !parseInteger(text.substr(sign), offset)) {
        error(line, "bad order target '" + text + "'");
        return false;
      }
      auto it = symbols_.orderLabels.find(label);
      if (it == symbols_.orderLabels.end()) {
        error(line, "no order label '" + label + "'");
        return false;
      }
      position = static_cast<int32_t>(it->second + offset);
    }
    if (position < 0 || position >= symbols_.orderLength) {
      error(line, "order position " + std::to_string(position) + " is outside the order list");
      return false;
    }
    return true;
  }

  // Reads ROW[:TICK] into row * 256 + tick, so "3:5" becomes 3 * 256 + 5 = 773 and "3" becomes
  // 768. {delay} uses the same form for a duration.
  static bool rowTick(const std::string& text, int32_t& position) {
    std::size_t colon = text.find(':');
    int64_t row, tick = 0;
    if (!parseInteger(text.substr(0, colon), row)) return false;
    if (colon != std::string::npos && !parseInteger(text.substr(colon + 1), tick)) return false;
    if (row < 0 || row > 0xFFFFF || tick < 0 || tick > 255) return false;
    position = static_cast<int32_t>(row * 256 + tick);
    return true;
  }

  // Text that starts with a letter is tried as a note name first, and whatever fails that is read
  // as a pitch offset.
  static bool pitchValue(const std::string& text, int32_t& pitch) {
    int32_t note;
    if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0])) && parseNote(text, note)) {
      pitch = note * 256;
      return true;
    }
    return parsePitchOffset(text, pitch);
  }

  // Splits the body into words, strips the trailing flags, then goes through one chain of names. A
  // command with bad arguments reports its usage and returns before emitting.
  void command(State& st, const std::string& body, int32_t line) {
    std::vector<std::string> w;
    std::istringstream in(body);
    std::string word;
    while (in >> word) w.push_back(word);
    if (w.empty()) {
      error(line, "empty '{}'");
      return;
    }
    const std::string& name = w[0];
    const std::size_t argc = w.size() - 1;
    bool stop = false;
    // "stop" is taken off before "once", so a body with both must end in "once stop". The size
    // test keeps a command's own name from being removed.
    if (w.size() > 1 && w.back() == "stop") {
      stop = true;
      w.pop_back();
    }
    bool once = false;
    if (w.size() > 1 && w.back() == "once") {
      once = true;
      w.pop_back();
    }
    const std::size_t n = w.size() - 1;  // arguments left
    auto bad = [&](const char* usage) { error(line, std::string("usage: {") + usage + "}"); };
    auto gainArg = [&](std::size_t k, int32_t& v) { return k <= n && parseGain(w[k], v); };
    // Accepts signed and unsigned 32-bit spellings. Values above INT32_MAX wrap, so 4294967295 is
    // stored as -1; this lets {ev} pass parameters with the top bit set, while the tests for a < 0
    // refuse such values elsewhere.
    auto intArg = [&](std::size_t k, int32_t& v) {
      int64_t x;
      if (k > n || !parseInteger(w[k], x) || x < INT32_MIN || x > UINT32_MAX) return false;
      v = static_cast<int32_t>(static_cast<uint32_t>(x));
      return true;
    };
    auto pitchArg = [&](std::size_t k, int32_t& v) { return k <= n && parsePitchOffset(w[k], v); };
    auto panArg = [&](std::size_t k, int32_t& v) { return k <= n && parsePan(w[k], v); };
    auto waveArg = [&](std::size_t k, int32_t& v) {
      if (k > n) {
        v = 0;
        return true;
      }
      return parseWaveform(w[k], v);
    };
    auto at = [&](int32_t code, int32_t p) { emit(st, st.tick, code, p, line); };
    auto channelOnly = [&]() {
      if (st.control) error(line, "{" + name + "} acts on a channel; use it in a channel track");
      return !st.control;
    };
    const int32_t stopBit = stop ? STOP_BIT : 0;
    int32_t a, b, c;
    (void)argc;

    // Song-wide commands.
    if (name == "speed") {
      if (n != 1 || !intArg(1, a) || a < 1 || a > 255) return bad("speed TICKS-PER-ROW");
      // place() also reads this event to find where rows begin, so it shifts the positions of what
      // follows in all tracks.
      at(0x211, a);
    } else if (name == "tempo") {
      if (n != 1 || !intArg(1, a) || a < 1 || a > 10000) return bad("tempo N");
      at(0x221, a);
    } else if (name == "songvol" || name == "songvol+" || name == "songvolmin" || name == "songvolmax") {
      if (n != 1 || !gainArg(1, a)) return bad("songvol GAIN");
      at(name == "songvol" ? 0x401 : name == "songvol+" ? 0x402 : name == "songvolmin" ? 0x405 : 0x409, a);
    } else if (name == "songvolslide") {
      if (n == 1 && w[1] == "off") return at(0x419, 0);
      if (n != 2 || !gainArg(1, a) || !gainArg(2, b)) return bad("songvolslide STEP TARGET [once] | off");
      // Step and target go out before the control event; on equal ticks the reading order is kept,
      // so both values precede it. The other slides and the vibrato commands follow the same
      // order.
      at(0x411, a);
      at(0x415, b);
      at(0x419, once ? 3 : 1);
    } else if (name == "goto" || name == "jump" || name == "jumpnow") {
      if (n != 1) return bad((name + " TARGET [stop]").c_str());
      if (!orderTarget(w[1], line, a)) return;
      if (name == "goto" && st.tick == 0) warning(line, "{goto} at tick 0: the pattern takes no time");
      at(name == "jump" ? 0x119 : 0x111, a | stopBit);
      // {jump} and {break} use codes outside immediateMove() and are not counted as ends of the
      // pattern.
      if (name != "jump") ends_.push_back(st.tick);
    } else if (name == "break" || name == "breaknow") {
      a = 0;
      if (n > 1 || (n == 1 && !rowTick(w[1], a))) return bad((name + " [ROW[:TICK]] [stop]").c_str());
      at(name == "break" ? 0x188 : 0x180, a | stopBit);
      if (name == "breaknow") ends_.push_back(st.tick);
    } else if (name == "next") {
      if (n != 0) return bad("next [stop]");
      at(0x1F0, stopBit);
      ends_.push_back(st.tick);
    } else if (name == "delay") {
      if (n != 1 || !rowTick(w[1], a)) return bad("delay ROWS[:TICKS]");
      at(0x131, a);
    } else if (name == "loopcount") {
      if (n != 1 || !intArg(1, a) || a < 0) return bad("loopcount N");
      at(0x141, a);
    } else if (name == "loopback") {
      if (n != 1) return bad("loopback MARK|ROW[:TICK] [stop]");
      // An argument that reads as a position is used as one; other text is a mark name, which
      // place() looks up later because the mark may stand in a track not yet played.
      if (rowTick(w[1], a)) {
        at(0x148, a | stopBit);
      } else {
        late_.push_back({LateEvent::LoopBackMark, st.tick, seq_++, st.channel, w[1], stopBit, line});
      }
    } else if (name == "loop") {
      if (n != 2 || !intArg(2, a) || a < 1 || a > 10000) return bad("loop MARK TIMES");
      late_.push_back({LateEvent::Loop, st.tick, seq_++, st.channel, w[1], a, line});
    } else if (name == "mark") {
      if (n != 1) return bad("mark NAME");
      // Marks are shared by the tracks of a pattern, so the same name in two tracks is also a
      // duplicate.
      if (marks_.count(w[1]) != 0) error(line, "mark '" + w[1] + "' is set twice");
      marks_[w[1]] = st.tick;
    } else if (name == "ev") {
      if (n != 2 || !intArg(1, a) || !intArg(2, b) || a < 0 || a > 0xFFFF) return bad("ev CODE PARAMETER");
      at(a, b);
    } else if (name == "porta") {
      if (n != 1 || !pitchArg(1, a) || a < 0) return bad("porta STEP");
      // This and {detune} emit nothing; they change how the following notes are played.
      st.porta = a;
    } else if (name == "detune") {
      if (n != 1 || !pitchArg(1, a)) return bad("detune PITCH-UNITS");
      // The commands above this test also work in the 'ctl' track; those below need a channel. A
      // new command has to go on the right side of it.
      st.detune = a;
    } else if (!channelOnly()) {
      return;
    } else if (name == "sample") {
      if (n != 1) return bad("sample NAME|NUMBER");
      // Names win over numbers here, the reverse of instrument().
      auto it = symbols_.samples.find(w[1]);
      if (it != symbols_.samples.end()) {
        a = it->second;
      } else if (!intArg(1, a)) {
        return bad("sample NAME|NUMBER");
      }
      at(0x801, a);
    } else if (name == "keysample") {
      at(0x811, 0);
    } else if (name == "inst") {
      if (n != 1) return bad("inst NAME|NUMBER");
      instrument(st, w[1], line);
    } else if (name == "keyon" || name == "keyoff") {
      a = name == "keyon" ? KEY_BOTH : 2;
      if (n > 1 || (n == 1 && !intArg(1, a))) return bad((name + " [FLAGS]").c_str());
      // An explicit key event replaces the automatic key off still waiting from the last note.
      st.offPending = false;
      at(name == "keyon" ? 0xA01 : 0xA11, a);
    } else if (name == "pos") {
      bool restart = n == 2 && w[2] == "restart";
      if ((n != 1 && !restart) || !intArg(1, a) || a < 0 || a > 0x0FFFFFFF) return bad("pos SAMPLE [restart]");
      at(0xC01, a | (restart ? RESTART_BIT : 0));
    } else if (name == "skip") {
      // The limits keep the doubled value within 32 bits: 0x3FFFFFFF * 2 = 0x7FFFFFFE.
      if (n != 1 || !intArg(1, a) || a < -0x3FFFFFFF || a > 0x3FFFFFFF) return bad("skip SAMPLES");
      at(0xC02, a * 2);
    } else if (name == "restart") {
      at(0xCFF, 0);
    } else if (name == "vol" || name == "vol+" || name == "vol*" || name == "volmin" || name == "volmax") {
      if (n != 1 || !gainArg(1, a)) return bad((name + " GAIN").c_str());
      at(name == "vol" ? 0x1101 : name == "vol+" ? 0x1102 : name == "vol*" ? 0x1103
         : name == "volmin" ? 0x1105 : 0x1109, a);
    } else if (name == "volslide" || name == "panslide") {
      const int32_t base = name == "volslide" ? 0x1100 : 0x1200;
      if (n == 1 && w[1] == "off") return at(base + 0x19, 0);
      bool ok = name == "volslide" ? gainArg(1, a) && gainArg(2, b) : panArg(1, a) && panArg(2, b);
      if (n != 2 || !ok) return bad((name + " STEP TARGET [once] | off").c_str());
      at(base + 0x11, a);
      at(base + 0x15, b);
      at(base + 0x19, once ? 3 : 1);
    } else if (name == "defvol") {
      at(0x1181, 0);
    } else if (name == "defpan") {
      at(0x1281, 0);
    } else if (name == "pan" || name == "pan+") {
      if (n != 1 || !panArg(1, a)) return bad((name + " -100..100").c_str());
      at(name == "pan" ? 0x1201 : 0x1202, a);
    } else if (name == "pitch" || name == "pitchmin" || name == "pitchmax") {
      if (n != 1 || !pitchValue(w[1], a)) return bad((name + " NOTE|PITCH").c_str());
      at(name == "pitch" ? 0x1301 : name == "pitchmin" ? 0x1305 : 0x1309, a);
    } else if (name == "pitch+") {
      if (n != 1 || !pitchArg(1, a)) return bad("pitch+ PITCH-UNITS");
      at(0x1302, a);
    } else if (name == "slideup" || name == "slidedown") {
      if (n != 1 || !pitchArg(1, a)) return bad((name + " STEP [once]").c_str());
      at(name == "slideup" ? 0x1312 : 0x1313, a);
      at(0x1319, (name == "slideup" ? 8 : 16) | (once ? 2 : 0));
    } else if (name == "glide") {
      if (n != 2 || !pitchArg(1, a) || !pitchValue(w[2], b)) return bad("glide STEP NOTE|PITCH [once]");
      at(0x1311, a);
      at(0x1315, b);
      at(0x1319, once ? 3 : 1);
    } else if (name == "slide" || name == "periodslide") {
      const int32_t base = name == "slide" ? 0x1300 : 0x1400;
      if (n == 1 && w[1] == "off") return at(base + 0x19, 0);
      if (name == "slide" || n != 2 || (w[1] != "up" && w[1] != "down") || !intArg(2, a)) {
        return bad(name == "slide" ? "slide off" : "periodslide up|down STEP [once] | off");
      }
      at(base + (w[1] == "up" ? 0x12 : 0x13), a);
      at(base + 0x19, (w[1] == "up" ? 8 : 16) | (once ? 2 : 0));
    } else if (name == "periodglide") {
      if (n != 2 || !intArg(1, a) || !intArg(2, b)) return bad("periodglide STEP PERIOD [once]");
      at(0x1411, a);
      at(0x1415, b);
      at(0x1419, once ? 3 : 1);
    } else if (name == "period" || name == "period+" || name == "periodmin" || name == "periodmax") {
      if (n != 1 || !intArg(1, a)) return bad((name + " N").c_str());
      at(name == "period" ? 0x1401 : name == "period+" ? 0x1402 : name == "periodmin" ? 0x1405 : 0x1409, a);
    } else if (name == "vib" || name == "pvib" || name == "tremolo") {
      const int32_t base = name == "vib" ? 0x1300 : name == "pvib" ? 0x1400 : 0x1100;
      if (n == 1 && w[1] == "off") return at(base + 0x49, 0);
      bool depthOk = name == "tremolo" ? gainArg(1, a) : name == "vib" ? pitchArg(1, a) : intArg(1, a);
      if (n < 2 || n > 3 || !depthOk || !intArg(2, b) || !waveArg(3, c)) {
        return bad((name + " DEPTH SPEED [WAVEFORM] | off").c_str());
      }
      at(base + 0x43, c);
      at(base + 0x45, b);
      at(base + 0x41, a);
      at(base + 0x49, 1);
    } else if (name == "arp") {
      if (n == 1 && w[1] == "off") return at(0x13C9, 0);
      if (n != 2 || !intArg(1, a) || !intArg(2, b)) return bad("arp SEMITONES SEMITONES | off");
      // Semitones become pitch units: 4 gives 1024 and 7 gives 1792.
      at(0x13C2, a * 256);
      at(0x13C3, b * 256);
      at(0x13C5, 0);
      at(0x13C9, 1);
    } else {
      error(line, "unknown command {" + name + "}");
    }
  }

  // --- positions ---

  void place(PatternDef& out) {
    int64_t last = 0;
    for (const RawEvent& e : events_) last = std::max(last, e.tick);
    for (const LateEvent& e : late_) last = std::max(last, e.tick);
    for (int64_t end : trackEnds_) last = std::max(last, end);
    std::vector<std::pair<int64_t, int32_t>> speeds;  // tick, speed
    for (const RawEvent& e : events_) {
      if (e.code == 0x211 && e.parameter > 0) speeds.push_back({e.tick, e.parameter});
    }
    // Speed changes come from any track. The stable sort keeps reading order within a tick, so the
    // one read last takes effect.
    std::stable_sort(speeds.begin(), speeds.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<int32_t> position(static_cast<std::size_t>(last) + 2);
    std::unordered_map<int32_t, int64_t> tickAt;
    int64_t row = 0, tick = 0, speed = source_.speed;
    std::size_t next = 0;
    for (int64_t t = 0; t < static_cast<int64_t>(position.size()); ++t) {
      if (row > 0xFFFFF) {
        error(source_.line, "the pattern has more rows than a position can hold");
        return;
      }
      // The position is stored before a speed change on this tick applies, so a change acts on the
      // length of the current row. At speed 6, a change to 3 on tick 4 leaves that tick at row 0,
      // tick 4, and tick 5 opens row 1.
      position[t] = static_cast<int32_t>(row * 256 + tick);
      tickAt[position[t]] = t;
      while (next < speeds.size() && speeds[next].first == t) speed = speeds[next++].second;
      if (++tick >= speed) {
        ++row;
        tick = 0;
      }
    }
    for (const LateEvent& e : late_) {
      auto mark = marks_.find(e.mark);
      if (mark == marks_.end()) {
        error(e.line, "no mark '" + e.mark + "' in this pattern");
        continue;
      }
      const int32_t target = position[mark->second];
      if (e.kind == LateEvent::LoopBackMark) {
        events_.push_back({e.tick, e.seq, e.channel, 0x148, target | e.parameter, e.line});
        continue;
      }
      // The loop closes at this point: its loop back goes a row earlier at the same tick.
      const int32_t here = position[e.tick];
      // Fails when the previous row is too short to have this tick, which can happen after a speed
      // change, as well as in row 0.
      auto earlier = tickAt.find(here - 256);
      if (here < 256 || earlier == tickAt.end()) {
        error(e.line, "{loop} needs a whole row between the pattern's start and its end");
        continue;
      }
      if (mark->second >= e.tick) error(e.line, "{loop} must come after its mark");
      // The count is set at the mark, and seq -1 puts it ahead of what was read for that tick. At
      // speed 6, a mark on tick 0 and {loop} with 4 times on tick 12 give count 3 on tick 0 and a
      // loop back to position 0 on tick 6.
      events_.push_back({mark->second, -1, e.channel, 0x141, e.parameter - 1, e.line});
      events_.push_back({earlier->second, e.seq, e.channel, 0x148, target, e.line});
    }
    if (!ends_.empty()) {
      const int64_t end = *std::min_element(ends_.begin(), ends_.end());
      for (const RawEvent& e : events_) {
        // Key offs are exempt because a note held up to the end writes its own after it. One
        // warning is enough, and the events are still written out.
        if (e.tick > end && e.code != 0xA11) {
          warning(e.line, "events after the pattern's end at tick " + std::to_string(end) + " are never played");
          break;
        }
      }
    }
    // Positions rise with ticks, so sorting by tick also leaves this pattern's events in position
    // order.
    std::stable_sort(events_.begin(), events_.end(), [](const RawEvent& x, const RawEvent& y) {
      if (x.tick != y.tick) return x.tick < y.tick;
      if (immediateMove(x.code) != immediateMove(y.code)) return immediateMove(y.code);
      return x.seq < y.seq;
    });
    for (const RawEvent& e : events_) {
      out.events.push_back({position[e.tick], e.channel, e.code, e.parameter});
    }
  }

  const PatternSource& source_;
  const SongSymbols& symbols_;
  std::vector<Diagnostic>& diagnostics_;
  int32_t errors_ = 0;
  // Shared by events_ and late_, so both draw on one reading order.
  int64_t seq_ = 0;
  std::vector<RawEvent> events_;
  std::vector<LateEvent> late_;
  std::map<std::string, int64_t> marks_;
  std::vector<int64_t> ends_;
  std::vector<int64_t> trackEnds_;
};

}  // namespace

// Uses a new compiler for the pattern, so marks and error counts do not carry over. Diagnostics
// are appended to those already in the list.
bool compilePattern(const PatternSource& source, const SongSymbols& symbols, PatternDef& out,
                    std::vector<Diagnostic>& diagnostics) {
  PatternCompiler compiler(source, symbols, diagnostics);
  return compiler.run(out);
}

}  // namespace zev::data
