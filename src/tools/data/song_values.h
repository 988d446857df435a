#pragma once
// The value forms of the song notation: integers, gains, pitch offsets, notes, pans, waveforms,
// durations and ranges. Each returns false when the text is not of its form.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zev::data {

// "123", "-5", "0x7F".
bool parseInteger(std::string_view text, int64_t& value);
// "1.5", "-2", "0.25".
bool parseDecimal(std::string_view text, double& value);
// A 16.16 gain: "50%", "0.75", or a raw integer ("0x8000", "32768").
bool parseGain(std::string_view text, int32_t& value);
// Pitch units (1/256 semitone): "3st" or "-0.5st" in semitones, or a raw integer.
bool parsePitchOffset(std::string_view text, int32_t& value);
// A note: "c4", "f#3", "bb2", "c+5", "e-1" (octave -1 to 9, note 60 is c4) or a number 0..127.
bool parseNote(std::string_view text, int32_t& note);
// A pan in percent, -100 (full left) to 100 (full right), as -4096..4096.
bool parsePan(std::string_view text, int32_t& pan);
// A waveform code: sine, triangle, rampup, rampdown, square, pulse+, pulse-, random, random3,
// random4, or a number.
bool parseWaveform(std::string_view text, int32_t& code);
// Milliseconds: "30ms", "0.5s" or a plain number of milliseconds.
bool parseMilliseconds(std::string_view text, double& ms);
// "a..b" (inclusive) or a single "a" (a..a).
bool parseRange(std::string_view text, int64_t& first, int64_t& last);

std::vector<std::string> splitList(std::string_view text, char separator);

// key=value words of a definition line.
using Params = std::map<std::string, std::string>;

// Frequency in Hz of a note at the natural tuning (note 69 is 440 Hz).
double noteFrequency(double note);

}  // namespace zev::data
