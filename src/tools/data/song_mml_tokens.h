#pragma once
// The tokens of the song notation's track language, and the expansion of its repeats.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/data/song_compiler.h"

namespace zev::data {

enum class Tok { Note, NoteNumber, Rest, Octave, OctaveUp, OctaveDown, Length, Volume, Pan, Gate,
                 Transpose, Tempo, Instrument, Slur, Porta, Open, Split, Close, Brace };

struct LengthPart {
  bool given = false;
  bool ticks = false;  // value is a tick count, not a divisor of the whole note
  int64_t value = 0;
  int32_t dots = 0;
};

struct Token {
  Tok kind;
  int32_t line;
  int64_t value = 0;     // semitone, number, repeat count
  std::vector<LengthPart> length;
  std::string text;      // instrument name, brace content, pan text
};

using TokenError = std::function<void(int32_t line, const std::string& message)>;

// Splits a track line into tokens; false (with a message) at the first thing it cannot read.
bool tokenizeTrack(const TrackLine& line, std::vector<Token>& out, const TokenError& error);
// Expands [ ... | ... ]N repeats into out.
void expandRepeats(const std::vector<Token>& in, std::vector<Token>& out, const TokenError& error);

}  // namespace zev::data
