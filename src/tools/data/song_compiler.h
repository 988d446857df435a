#pragma once
// The song notation compiler: text sources (see docs/music-notation.md) to a SongModel, which
// song_writer turns into a song file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/data/song_model.h"

namespace zev::data {

struct SongSource {
  std::string name;  // for messages
  std::string text;
};

struct Diagnostic {
  std::string file;
  int32_t line = 0;
  std::string message;
  bool warning = false;
};

// "file:line: error: message"
std::string formatDiagnostic(const Diagnostic& d);

// Compiles the sources as one song (their definitions share one name space). True when no error
// was found; diagnostics lists errors and warnings in source order.
bool compileSong(const std::vector<SongSource>& sources, SongModel& model,
                 std::vector<Diagnostic>& diagnostics);

// --- the pattern part, shared with song_mml.cpp ---

constexpr int32_t CONTROL_TRACK = -1;

struct TrackLine {
  int32_t channel;  // CONTROL_TRACK for song-wide commands
  std::string text;
  int32_t line;
};

struct PatternSource {
  std::string name;
  std::string file;
  int32_t line = 0;
  int32_t speed = 6;   // ticks per row at the pattern's start
  int32_t whole = 96;  // ticks per whole note
  std::vector<TrackLine> tracks;
};

struct SongSymbols {
  std::map<std::string, int32_t> instruments;
  std::map<std::string, int32_t> samples;
  std::map<std::string, int32_t> orderLabels;
  int32_t orderLength = 0;
};

bool compilePattern(const PatternSource& source, const SongSymbols& symbols, PatternDef& out,
                    std::vector<Diagnostic>& diagnostics);

}  // namespace zev::data
