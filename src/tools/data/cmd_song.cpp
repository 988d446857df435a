// zevdata song: compile the notation into a song file, render a tune to WAV, describe a song file
// and check its order list.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/endian.h"
#include "common/status.h"
#include "common/wav_writer.h"
#include "files/file_layer.h"
#include "music/song.h"
#include "tools/data/commands.h"
#include "tools/data/song_check.h"
#include "tools/data/song_compiler.h"
#include "tools/data/song_render.h"
#include "tools/data/song_values.h"
#include "tools/data/song_writer.h"

namespace zev::data {

namespace {

// Compiles song notation into a song file, renders a tune to a WAV, lists what a song file holds,
// or checks it. songCommand strips the command word and passes the rest to a handler. compile
// joins all sources into one SongModel before anything is written; render works from a path, while
// info and check first read the whole file through loadWhole, up to this limit of 256 MiB. Wrong
// arguments give exit status 2, failures give 1, and check also gives 1 when it finds errors.
constexpr uint64_t MAX_SONG_BYTES = 256u << 20;

int usage() {
  std::fprintf(stderr,
               "usage: zevdata song compile SOURCE... OUT.ixm\n"
               "       zevdata song render IN.ixm TUNE SECONDS OUT.wav [--mode N] [--tuning HZ] [--tempo PCT]\n"
               "       zevdata song info IN.ixm\n"
               "       zevdata song check IN.ixm [--no-timing]\n");
  return 2;
}

// Reads the bytes unchanged, as binary mode does no line-end translation. An empty file is no
// failure: it gives true and an empty text.
bool readText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

int compile(const Args& args) {
  if (args.size() < 2) return usage();
  std::vector<SongSource> sources;
  // Stops one short of the end, because the last argument is the output file.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    SongSource s{args[i], ""};
    if (!readText(args[i], s.text)) {
      std::fprintf(stderr, "zevdata: cannot read %s\n", args[i].c_str());
      return 1;
    }
    sources.push_back(std::move(s));
  }
  SongModel model;
  std::vector<Diagnostic> diagnostics;
  const bool ok = compileSong(sources, model, diagnostics);
  // Printed whether or not compiling succeeded, so messages that do not stop the compilation are
  // seen too.
  for (const Diagnostic& d : diagnostics) std::fprintf(stderr, "%s\n", formatDiagnostic(d).c_str());
  if (!ok) return 1;
  // Reached only after a successful compile, so a source with errors leaves an existing output
  // file as it was.
  const std::vector<uint8_t> bytes = writeSongFile(model);
  int32_t status = replaceFileContents(args.back(), bytes);
  if (status != 0) {
    std::fprintf(stderr, "zevdata: cannot write %s (status %d)\n", args.back().c_str(), status);
    return 1;
  }
  return 0;
}

int render(const Args& args) {
  if (args.size() < 4) return usage();
  RenderOptions options;
  int64_t tune;
  double seconds;
  // Zero or negative lengths and lengths above one hour are refused before any rendering.
  if (!parseInteger(args[1], tune) || !parseDecimal(args[2], seconds) || seconds <= 0 || seconds > 3600) {
    return usage();
  }
  options.tune = static_cast<int32_t>(tune);
  options.seconds = seconds;
  // Options come in name and value pairs after the four operands. A name without a value, an
  // unknown name and a value out of range all end in usage.
  for (std::size_t i = 4; i < args.size(); i += 2) {
    int64_t v;
    if (i + 1 >= args.size() || !parseInteger(args[i + 1], v)) return usage();
    if (args[i] == "--mode" && v >= 0 && v <= 0x7FFF) {
      options.mode = static_cast<int32_t>(v);
    } else if (args[i] == "--tuning" && v >= 1 && v <= 20000) {
      options.tuning = static_cast<int32_t>(v);
    } else if (args[i] == "--tempo" && v >= 1 && v <= 10000) {
      options.tempo = static_cast<int32_t>(v);
    } else {
      return usage();
    }
  }
  std::vector<int16_t> frames;
  std::string message;
  int32_t status = renderSongFile(args[0], options, frames, message);
  if (status != STATUS_OK) {
    std::fprintf(stderr, "zevdata: %s (status %d)\n", message.c_str(), status);
    return 1;
  }
  // The rendered samples are written as two channels at 44100 Hz.
  status = replaceFileContents(args[3], wavFile16(frames, 2, 44100));
  if (status != 0) {
    std::fprintf(stderr, "zevdata: cannot write %s (status %d)\n", args[3].c_str(), status);
    return 1;
  }
  return 0;
}

bool loadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  int32_t status = readWholeFile(path, bytes, MAX_SONG_BYTES);
  if (status != 0) {
    std::fprintf(stderr, "zevdata: cannot read %s (status %d)\n", path.c_str(), status);
    return false;
  }
  return true;
}

// The pitch has the note number above the low 8 bits and 1/256 of a semitone in them. 0x4580 is
// note 69 with 128 left over: 69 % 12 = 9 gives "a", 69 / 12 - 1 = 4, so the text is "a4+128/256".
std::string noteName(int32_t pitch) {
  static const char* names[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
  const int32_t note = pitch >> 8;
  std::string s = names[((note % 12) + 12) % 12];
  s += std::to_string(note / 12 - 1);
  if (pitch & 0xFF) {
    s += '+';
    s += std::to_string(pitch & 0xFF);
    s += "/256";
  }
  return s;
}

// A gain of 65536 is 100%, so 32768 prints as "50.0%".
std::string percent(int32_t gain) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", gain * 100.0 / 65536.0);
  return text;
}

int info(const Args& args) {
  if (args.size() != 1) return usage();
  std::vector<uint8_t> bytes;
  if (!loadWhole(args[0], bytes)) return 1;
  // loadSongBytes hands the song over through this pointer, and it must be freed with freeSong at
  // the end of info.
  Song* song = nullptr;
  int32_t starts[SONG_START_COUNT];
  int32_t status = loadSongBytes(bytes, &song, starts);
  if (status != STATUS_OK) {
    std::fprintf(stderr, "zevdata: %s does not load (status %d)\n", args[0].c_str(), status);
    return 1;
  }
  // The tune count is the big-endian number in the first four bytes, read here once the loader has
  // accepted them.
  const uint32_t tunes = readBe32(bytes.data());
  std::printf("tunes: %u\n", tunes);
  // The count in the file can be larger than starts, so both limits apply.
  for (int32_t n = 0; n < SONG_START_COUNT && n < static_cast<int32_t>(tunes); ++n) {
    std::printf("  tune %d starts at order position %d\n", n, starts[n]);
  }
  std::printf("order list: %d positions\n", song->orderLength);
  for (int32_t p = 0; p < song->orderLength; ++p) {
    PatternExit exit = patternExit(patternAtOrder(*song, p), p, 0);
    // Indexed by exit.kind, so the texts must stay in the order of the PatternExit kinds.
    const char* kinds[] = {"jumps to", "breaks to", "goes on to", "runs out"};
    std::printf("  %d: pattern %d, %s", p, song->orderList[p], kinds[exit.kind]);
    // A pattern that runs out has no next order position to show.
    if (exit.kind != PatternExit::RunsOut) std::printf(" %d", exit.target);
    // Times hold the row above the low 8 bits and the tick in them: 0x0305 is row 3, tick 5.
    std::printf(" at row %d tick %d\n", exit.time >> 8, exit.time & 0xFF);
  }
  std::printf("patterns: %d\n", song->patterns.count);
  for (int32_t i = 0; i < song->patterns.count; ++i) {
    const Pattern* p = song->patterns.items[i];
    // Empty slots are skipped without renumbering, so the printed number is still the index that
    // other parts of the song use.
    if (p == nullptr) continue;
    // Follows the linked records to the end and keeps the final time; a pattern without records
    // shows row 0 tick 0.
    int32_t last = 0;
    for (const SongEvent* e = p->records; e != nullptr; e = e->next) {
      last = e->time;
    }
    std::printf("  %d: %d records, last at row %d tick %d\n", i, p->used, last >> 8, last & 0xFF);
  }
  std::printf("samples: %d\n", song->samples.count);
  for (int32_t i = 0; i < song->samples.count; ++i) {
    const Sample* s = song->samples.items[i];
    if (s == nullptr) continue;
    // Ping-pong is tested first, so it is the name shown if both loop bits are set.
    const char* loop = s->loopMode & LOOP_PING_PONG ? "ping-pong" : s->loopMode & LOOP_FORWARD ? "forward" : "none";
    std::printf("  %d: %d values, loop %s", i, s->length, loop);
    if (s->loopMode) std::printf(" %d..%d", s->loopStart, s->loopEnd);
    std::printf(", %.2f Hz at %s, volume %s, pan %d%s\n", s->rate / 65536.0, noteName(s->rootPitch).c_str(),
                percent(s->defaultVolume).c_str(), s->defaultPan, s->data ? "" : ", no data");
  }
  std::printf("instruments: %d\n", song->instruments.count);
  for (int32_t i = 0; i < song->instruments.count; ++i) {
    const Instrument* ins = song->instruments.items[i];
    if (ins == nullptr) continue;
    std::printf("  %d: keys", i);
    for (int32_t k = 0; k < KEY_MAP_SIZE;) {
      // Neighbouring keys with the same sample are merged into one range: keys 0 to 59 on sample 1
      // print as "0-59:1". Only sampleIndex is compared. run starts at 1, so k moves on in every
      // pass.
      int32_t run = 1;
      while (k + run < KEY_MAP_SIZE && ins->keyMap[k + run].sampleIndex == ins->keyMap[k].sampleIndex) ++run;
      std::printf(" %d-%d:%d", k, k + run - 1, ins->keyMap[k].sampleIndex);
      k += run;
    }
    std::printf(", envelopes vol %d pitch %d pan %d, fade-out %d/tick", ins->volumeEnvelopeIndex,
                ins->pitchEnvelopeIndex, ins->panEnvelopeIndex, ins->fadeOutSpeed);
    if (ins->vibrato.enabled) {
      std::printf(", vibrato depth %d speed %d wave %d ramp %d", ins->vibrato.depth, ins->vibrato.speed,
                  ins->vibrato.waveform, ins->vibrato.rampSpeed);
    }
    if (ins->tremolo.enabled) {
      std::printf(", tremolo depth %d speed %d wave %d ramp %d", ins->tremolo.depth, ins->tremolo.speed,
                  ins->tremolo.waveform, ins->tremolo.rampSpeed);
    }
    std::printf("\n");
  }
  std::printf("envelopes: %d\n", song->envelopes.count);
  for (int32_t i = 0; i < song->envelopes.count; ++i) {
    const Envelope* e = song->envelopes.items[i];
    if (e == nullptr) continue;
    // The first value sets both limits, since starting from 0 would show a low of 0 for values 10
    // to 20. An envelope without values shows 0..0.
    int32_t low = 0, high = 0;
    for (int32_t k = 0; k < e->valueCount; ++k) {
      low = k == 0 || e->values[k] < low ? e->values[k] : low;
      high = k == 0 || e->values[k] > high ? e->values[k] : high;
    }
    std::printf("  %d: %d ticks, values %d..%d", i, e->length, low, high);
    // The stored end is one past the last tick, so 1 is taken off to print an inclusive range; the
    // loop below does the same.
    if (e->flags & ENVELOPE_SUSTAIN) std::printf(", sustain %d..%d", e->sustainStart, e->sustainEnd - 1);
    if (e->flags & ENVELOPE_LOOP) std::printf(", loop %d..%d", e->loopStart, e->loopEnd - 1);
    std::printf("\n");
  }
  // Releases the song from loadSongBytes; there is no return between the successful load and this
  // point, and a new one would have to free it too.
  freeSong(song);
  return 0;
}

int check(const Args& args) {
  // The second argument can only be --no-timing, which is why the argument count alone tells
  // checkSongFile whether to include timing.
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--no-timing")) return usage();
  std::vector<uint8_t> bytes;
  if (!loadWhole(args[0], bytes)) return 1;
  SongCheck result = checkSongFile(bytes, args.size() == 1);
  for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
  // The exit status depends on the error count, not on whether lines were printed.
  return result.errors == 0 ? 0 : 1;
}

}  // namespace

int songCommand(const Args& args) {
  if (args.empty()) return usage();
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "compile") return compile(rest);
  if (args[0] == "render") return render(rest);
  if (args[0] == "info") return info(rest);
  if (args[0] == "check") return check(rest);
  return usage();
}

}  // namespace zev::data
