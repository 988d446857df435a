/*
 * Converts single words of the song notation into the integers and doubles the song tools compute
 * with. Two base parsers do the reading: parseInteger for exact whole numbers and parseDecimal for
 * fractions. The other parsers take off a unit, a name or a note letter, pass the rest to one of
 * these two, then check the range and scale the result. No state is kept between calls, and after
 * a false return the output must not be used, since some parsers write it before their last check.
 */
#include "tools/data/song_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zev::data {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

int64_t roundToInteger(double v) { return static_cast<int64_t>(std::llround(v)); }

}  // namespace

bool parseInteger(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  bool negative = false;
  std::size_t at = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    at = 1;
  }
  int base = 10;
  // The prefix counts only when a character follows it, so a bare "0x" stays decimal and fails at
  // the 'x'.
  if (text.size() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  if (at >= text.size()) return false;
  int64_t v = 0;
  for (; at < text.size(); ++at) {
    int digit;
    char c = text[at];
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    } else {
      return false;
    }
    v = v * base + digit;
    // Testing after each digit keeps v at 2^40 or less before the next multiplication, far below
    // the int64_t limit even in base 16, so a digit string of any length cannot overflow.
    if (v > (int64_t{1} << 40)) return false;
  }
  value = negative ? -v : v;
  return true;
}

bool parseDecimal(std::string_view text, double& value) {
  if (text.empty()) return false;
  // strtod needs a terminated string, which a string_view does not promise, hence the copy. It
  // also accepts "inf" and "nan", which the finite test refuses, and it stops at the first bad
  // character, which the end test catches.
  std::string s(text);
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  return std::isfinite(value);
}

bool parseGain(std::string_view text, int32_t& value) {
  double d;
  int64_t i;
  if (endsWith(text, "%")) {
    if (!parseDecimal(text.substr(0, text.size() - 1), d)) return false;
    value = static_cast<int32_t>(roundToInteger(d * 65536.0 / 100.0));
    return std::fabs(d) <= 3276800.0;
  }
  if (text.find('.') != std::string_view::npos) {
    if (!parseDecimal(text, d) || std::fabs(d) > 32767.0) return false;
    value = static_cast<int32_t>(roundToInteger(d * 65536.0));
    return true;
  }
  // A raw integer is already in 16.16 form, so "1" is 1/65536 while "1.0" is 65536. Values above
  // INT32_MAX are taken as bit patterns: 0xFFFFFFFF becomes -1.
  if (!parseInteger(text, i) || i < INT32_MIN || i > UINT32_MAX) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(i));
  return true;
}

bool parsePitchOffset(std::string_view text, int32_t& value) {
  if (endsWith(text, "st")) {
    double d;
    if (!parseDecimal(text.substr(0, text.size() - 2), d) || std::fabs(d) > 1e6) return false;
    // "-0.5st" gives -128. The limit of a million semitones keeps the product within 256000000,
    // which fits int32_t.
    value = static_cast<int32_t>(roundToInteger(d * 256.0));
    return true;
  }
  int64_t i;
  if (!parseInteger(text, i) || i < INT32_MIN || i > INT32_MAX) return false;
  value = static_cast<int32_t>(i);
  return true;
}

bool parseNote(std::string_view text, int32_t& note) {
  int64_t number;
  if (parseInteger(text, number)) {
    if (number < 0 || number > 127) return false;
    note = static_cast<int32_t>(number);
    return true;
  }
  if (text.empty()) return false;
  static const int32_t semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  if (letter < 'a' || letter > 'g') return false;
  int32_t n = semitones[letter - 'a'];
  std::size_t at = 1;
  // Signs add up, so "c##4" is two semitones above c4. The first letter has been consumed, so
  // "bb2" is b with one flat: 11 - 1 + 3 * 12 = 46. Only an exact "-1" at the end is read as a
  // negative octave; "c-2" is c flat in octave 2, note 35.
  while (at < text.size() && (text[at] == '#' || text[at] == '+' || text[at] == 'b' || text[at] == '-')) {
    // A '-' followed by nothing but digits up to the end may be a negative octave ("c-1").
    if (text[at] == '-' && at + 1 < text.size() && text.substr(at) == "-1") break;
    n += (text[at] == '#' || text[at] == '+') ? 1 : -1;
    ++at;
  }
  int64_t octave;
  if (!parseInteger(text.substr(at), octave) || octave < -1 || octave > 9) return false;
  int64_t result = (octave + 1) * 12 + n;
  if (result < 0 || result > 127) return false;
  note = static_cast<int32_t>(result);
  return true;
}

bool parsePan(std::string_view text, int32_t& pan) {
  if (endsWith(text, "%")) text = text.substr(0, text.size() - 1);
  double d;
  if (!parseDecimal(text, d) || d < -100.0 || d > 100.0) return false;
  pan = static_cast<int32_t>(roundToInteger(d * 4096.0 / 100.0));
  return true;
}

bool parseWaveform(std::string_view text, int32_t& code) {
  static const std::pair<const char*, int32_t> names[] = {
      {"sine", 0},      {"triangle", 1},  {"tri", 1},       {"rampup", 2},    {"rampdown", 3},
      {"square", 4},    {"pulse+", 5},    {"pulse-", 6},    {"random", 0x7FFF},
      {"random3", 0x7FFE}, {"random4", 0x7FFD}};
  for (const auto& [name, value] : names) {
    if (text == name) {
      code = value;
      return true;
    }
  }
  int64_t i;
  if (!parseInteger(text, i) || i < 0 || i > 0xFFFF) return false;
  code = static_cast<int32_t>(i);
  return true;
}

bool parseMilliseconds(std::string_view text, double& ms) {
  double scale = 1.0;
  // Milliseconds must be tried first, because "ms" also ends in "s".
  if (endsWith(text, "ms")) {
    text = text.substr(0, text.size() - 2);
  } else if (endsWith(text, "s")) {
    text = text.substr(0, text.size() - 1);
    scale = 1000.0;
  }
  if (!parseDecimal(text, ms) || ms < 0.0 || ms > 600000.0) return false;
  ms *= scale;
  return true;
}

bool parseRange(std::string_view text, int64_t& first, int64_t& last) {
  std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) {
    if (!parseInteger(text, first)) return false;
    last = first;
    return true;
  }
  return parseInteger(text.substr(0, dots), first) && parseInteger(text.substr(dots + 2), last) &&
         first <= last;
}

// n separators give n + 1 parts, empty ones included: "a,,b" split at ',' gives "a", "" and "b",
// and an empty text gives one empty part.
std::vector<std::string> splitList(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

double noteFrequency(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

}  // namespace zev::data
