/*
 * Turns a line of track text into tokens in one left-to-right pass, then unrolls bracketed repeats
 * into a flat list. Both steps append to the caller's vector without clearing it, so the tokens of
 * several lines can be gathered first and a repeat may span them. Tokenizing stops at the first
 * thing it cannot read, while expansion returns nothing and reports through the callback alone, so
 * the caller must note errors there.
 */
#include "tools/data/song_mml_tokens.h"

#include <cctype>

#include "tools/data/song_values.h"

namespace zev::data {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

int64_t number(const std::string& s, std::size_t& at) {
  // Stops growing once the value reaches 100000000, so a result has at most nine digits after
  // leading zeros; further digits stay in the text.
  int64_t v = 0;
  while (at < s.size() && digit(s[at]) && v < 100000000) v = v * 10 + (s[at++] - '0');
  return v;
}

LengthPart lengthPart(const std::string& s, std::size_t& at) {
  LengthPart part;
  // A '%' without a digit after it stays unread, and the main loop then rejects it. Dots count
  // even without a number: "c." gives given = false and dots = 1.
  if (at < s.size() && s[at] == '%' && at + 1 < s.size() && digit(s[at + 1])) {
    ++at;
    part.given = part.ticks = true;
    part.value = number(s, at);
  } else if (at < s.size() && digit(s[at])) {
    part.given = true;
    part.value = number(s, at);
  }
  while (at < s.size() && s[at] == '.') {
    ++part.dots;
    ++at;
  }
  return part;
}

}  // namespace

bool tokenizeTrack(const TrackLine& line, std::vector<Token>& out, const TokenError& error) {
  const std::string& s = line.text;
  std::size_t at = 0;
  while (at < s.size()) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[at])));
    if (c == ' ' || c == '\t' || c == ',') {
      ++at;
      continue;
    }
    Token t{Tok::Rest, line.line};
    ++at;
    if (c >= 'a' && c <= 'g') {
      static const int32_t semitones[7] = {9, 11, 0, 2, 4, 5, 7};
      t.kind = Tok::Note;
      t.value = semitones[c - 'a'];
      // Accidentals add up and may leave the octave: "c-" is -1 and "b+" is 12.
      while (at < s.size() && (s[at] == '+' || s[at] == '#' || s[at] == '-')) {
        t.value += s[at] == '-' ? -1 : 1;
        ++at;
      }
      t.length.push_back(lengthPart(s, at));
      while (at < s.size() && s[at] == '^') {
        ++at;
        t.length.push_back(lengthPart(s, at));
      }
    } else if (c == 'r') {
      t.kind = Tok::Rest;
      t.length.push_back(lengthPart(s, at));
      while (at < s.size() && s[at] == '^') {
        ++at;
        t.length.push_back(lengthPart(s, at));
      }
    } else if (c == 'n') {
      t.kind = Tok::NoteNumber;
      if (at >= s.size() || !digit(s[at])) {
        error(line.line, "n needs a note number");
        return false;
      }
      t.value = number(s, at);
      // The colon keeps the length apart from the number: "n60:8" is note 60 with length 8.
      // Without it an empty part is pushed, so the token still has one length.
      if (at < s.size() && s[at] == ':') {
        ++at;
        t.length.push_back(lengthPart(s, at));
      } else {
        t.length.push_back({});
      }
    } else if (c == 'l') {
      t.kind = Tok::Length;
      t.length.push_back(lengthPart(s, at));
      if (!t.length[0].given) {
        error(line.line, "l needs a length");
        return false;
      }
    } else if (c == 'o' || c == 'v' || c == 'q' || c == 't' || c == 'p' || c == 'k') {
      t.kind = c == 'o' ? Tok::Octave : c == 'v' ? Tok::Volume : c == 'q' ? Tok::Gate
             : c == 't' ? Tok::Tempo : c == 'p' ? Tok::Pan : Tok::Transpose;
      std::size_t start = at;
      if (at < s.size() && (s[at] == '-' || s[at] == '+') && (c == 'p' || c == 'k')) ++at;
      if (at >= s.size() || !digit(s[at])) {
        error(line.line, std::string("'") + c + "' needs a number");
        return false;
      }
      // Called only to move past the digits; the value is parsed again from the text because
      // number() reads no sign. Pan also takes dots, so its text keeps a fraction such as 0.5.
      number(s, at);
      while (c == 'p' && at < s.size() && (digit(s[at]) || s[at] == '.')) ++at;
      t.text = s.substr(start, at - start);
      int64_t v = 0;
      parseInteger(t.text, v);
      t.value = v;
    } else if (c == '<' || c == '>') {
      t.kind = c == '<' ? Tok::OctaveDown : Tok::OctaveUp;
    } else if (c == '&') {
      t.kind = Tok::Slur;
    } else if (c == '~') {
      t.kind = Tok::Porta;
    } else if (c == '[') {
      t.kind = Tok::Open;
    } else if (c == '|') {
      t.kind = Tok::Split;
    } else if (c == ']') {
      t.kind = Tok::Close;
      t.value = at < s.size() && digit(s[at]) ? number(s, at) : 2;
    } else if (c == '@') {
      t.kind = Tok::Instrument;
      std::size_t start = at;
      // Letters belong to the name, so a space must come before a following note: "@1c" names
      // "1c".
      while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_' ||
                               s[at] == '-' || s[at] == '.')) {
        ++at;
      }
      t.text = s.substr(start, at - start);
      if (t.text.empty()) {
        error(line.line, "@ needs an instrument name or number");
        return false;
      }
    } else if (c == '{') {
      std::size_t close = s.find('}', at);
      if (close == std::string::npos) {
        error(line.line, "a '{' command must end with '}' on the same line");
        return false;
      }
      t.kind = Tok::Brace;
      t.text = s.substr(at, close - at);
      at = close + 1;
    } else {
      error(line.line, std::string("unexpected '") + s[at - 1] + "'");
      return false;
    }
    out.push_back(std::move(t));
  }
  return true;
}

namespace {

// A '[' starts a nested call that shares at and stops on '|' or ']' without consuming it, so the
// caller sees which one ended the part.
void expand(const std::vector<Token>& in, std::size_t& at, std::vector<Token>& out, bool nested,
            const TokenError& error) {
  while (at < in.size()) {
    const Token& t = in[at];
    if (t.kind == Tok::Close) {
      if (nested) return;
      error(t.line, "']' without '['");
      ++at;
      continue;
    }
    if (t.kind == Tok::Split && !nested) {
      error(t.line, "'|' outside a repeat");
      ++at;
      continue;
    }
    if (t.kind != Tok::Open) {
      if (t.kind == Tok::Split) return;
      out.push_back(t);
      ++at;
      continue;
    }
    const int32_t openLine = t.line;
    ++at;
    std::vector<Token> body, tail;
    expand(in, at, body, true, error);
    if (at < in.size() && in[at].kind == Tok::Split) {
      ++at;
      expand(in, at, tail, true, error);
    }
    // A second '|' in the same bracket also ends up here, because the tail stops on it.
    if (at >= in.size() || in[at].kind != Tok::Close) {
      error(openLine, "'[' without ']'");
      return;
    }
    const int64_t count = in[at].value;
    ++at;
    if (count < 1 || count > 256) {
      error(openLine, "a repeat runs 1 to 256 times");
      continue;
    }
    // The last pass leaves out the tail: "[c|d]3" becomes c d c d c.
    for (int64_t pass = 0; pass < count; ++pass) {
      out.insert(out.end(), body.begin(), body.end());
      if (pass + 1 < count) out.insert(out.end(), tail.begin(), tail.end());
    }
    // Nested repeats multiply: one note inside three levels of 256 comes to 16,777,216 tokens.
    if (out.size() > 1000000) {
      error(openLine, "the repeats grow too large");
      return;
    }
  }
}

}  // namespace

void expandRepeats(const std::vector<Token>& in, std::vector<Token>& out, const TokenError& error) {
  std::size_t at = 0;
  expand(in, at, out, false, error);
}

}  // namespace zev::data
