// The music driver's block loop at 1, 32 and 256 voices for each renderer, as voice-seconds
// rendered per second of CPU; and the same 32-voice workload (one looping sample, the same
// notes, the same interpolation) through libopenmpt from a module written here, as the ratio of
// our time to theirs.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "music/output/music_command.h"
#include "music/output/memory_ring.h"
#include "music/song.h"
#include "paired.h"
#include "tools/data/song_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zev::MusicArgs;

constexpr int32_t SAMPLE_LENGTH = 2048;
constexpr int32_t BLOCK = 1024;
// One block of 1024 stereo frames lasts about 0.0232 s, so the counters can turn blocks rendered
// into seconds of music.
constexpr double SECONDS_PER_BLOCK = BLOCK / 44100.0;

std::vector<int16_t> saw() {
  std::vector<int16_t> s(SAMPLE_LENGTH);
  // The ramp climbs by 64 a sample from -16384 to 16320 and wraps every 512 samples. Four whole
  // ramps fill the 2048 samples, so looping over the full length joins without a break in the
  // pattern.
  for (int32_t i = 0; i < SAMPLE_LENGTH; ++i) s[i] = static_cast<int16_t>((i * 64) % 32768 - 16384);
  return s;
}

// The notes of the voices: two octaves below and above the sample's root.
int32_t noteOf(int32_t voice) { return 48 + (voice * 7) % 24; }

void be32(Bytes& out, uint32_t v) { zev::data::appendBe32(out, v); }
void le16(Bytes& out, uint32_t v) {
  // The casts keep the low 16 bits and drop the rest, which le32 relies on for its lower half.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void le32(Bytes& out, uint32_t v) {
  le16(out, v);
  le16(out, v >> 16);
}
void text(Bytes& out, const char* s, std::size_t width) {
  // A shorter string is padded with zeros to the width and a longer one is cut. At exactly the
  // width, as with a four-letter tag, no terminator is written.
  std::size_t n = std::strlen(s);
  for (std::size_t i = 0; i < width; ++i) out.push_back(i < n ? static_cast<uint8_t>(s[i]) : 0);
}
void chunk(Bytes& out, const char* id, const Bytes& payload) { zev::data::appendChunk(out, id, payload); }
// The int64_t list lets -1 and 0xAC440000u stand side by side without a narrowing error.
Bytes words(std::initializer_list<int64_t> values) { return zev::data::wordsOf(values); }

// A song whose only pattern keys on every voice and then holds for 64 rows before it loops.
Bytes songFile(int32_t voices) {
  // The chunks are gathered here first because the file header, written last, needs their total
  // size.
  Bytes body;
  // 0xAC440000 is 44100 in 16.16 fixed point, the same rate the driver is opened with. The root
  // note 60 is in 256ths, like the note parameters below.
  chunk(body, "SMPI", words({0, SAMPLE_LENGTH, 1, 0, SAMPLE_LENGTH, 0x10000, 0, 0xAC440000u, 60 * 256}));
  Bytes data = words({0});
  text(data, "PCM2", 4);
  for (int16_t v : saw()) le16(data, static_cast<uint16_t>(v));
  chunk(body, "SMPD", data);
  chunk(body, "INSI", words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0}));
  Bytes map = words({0});
  text(map, "IMC0", 4);
  map.insert(map.end(), {0x80, 0x00, 0x81, 0x00});
  chunk(body, "INSM", map);
  struct Record {
    int32_t time, channel, code, parameter;
  };
  std::vector<Record> records = {{0, 0, 0, 0}};
  // Five records a voice plus three for the whole pattern: 32 voices give 163 records. Times are
  // in 256ths of a row, so the closing record at 64 * 256 falls after row 63.
  for (int32_t v = 0; v < voices; ++v) {
    records.push_back({0, v, 0x821, 0});
    records.push_back({0, v, 0x1301, noteOf(v) * 256});
    records.push_back({0, v, 0x811, 0});
    records.push_back({0, v, 0x1201, (v % 3 - 1) * 2048});
    records.push_back({0, v, 0xA01, 3});
  }
  records.push_back({63 * 256, 0, 0x119, 0});
  records.push_back({64 * 256, 0, 0, 0});
  const std::size_t n = records.size();
  chunk(body, "PATI", words({0, static_cast<int64_t>(n)}));
  Bytes planes(n * 10);
  for (std::size_t k = 0; k < n; ++k) {
    const Record& r = records[k];
    const uint32_t p = static_cast<uint32_t>(r.parameter);
    const uint8_t f[10] = {static_cast<uint8_t>(r.time >> 16), static_cast<uint8_t>(r.time >> 8),
                           static_cast<uint8_t>(r.time),       static_cast<uint8_t>(r.channel),
                           static_cast<uint8_t>(r.code >> 8),  static_cast<uint8_t>(r.code),
                           static_cast<uint8_t>(p >> 24),      static_cast<uint8_t>(p >> 16),
                           static_cast<uint8_t>(p >> 8),       static_cast<uint8_t>(p)};
    // The records are stored by column: byte j of record k goes to j * n + k, so the first bytes
    // of all records come before any second byte. A time of 64 * 256 splits into 0x00, 0x40, 0x00.
    for (int32_t j = 0; j < 10; ++j) planes[j * n + k] = f[j];
  }
  Bytes pattern = words({0});
  text(pattern, "PCT1", 4);
  // Each byte is preceded by a zero, so a record takes 20 bytes here instead of 10.
  for (uint8_t b : planes) pattern.insert(pattern.end(), {0x00, b});
  chunk(body, "PATD", pattern);
  chunk(body, "SEQI", words({0, 1}));
  Bytes order = words({0});
  text(order, "SCT0", 4);
  order.push_back(0);
  chunk(body, "SEQD", order);
  Bytes file;
  be32(file, 0);
  text(file, "QRX3", 4);
  // This comes to body + 8. The file is 16 bytes longer than the body, so the length counts from
  // this field's own offset, 8, to the end.
  be32(file, static_cast<uint32_t>(12 + body.size() + 4 - 8));
  be32(file, 0);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The same voices as a module of the classic extended format: 32 channels, the sample looping,
// each channel's note on the first row.
Bytes moduleFile(int32_t voices) {
  Bytes m;
  text(m, "Extended Module: ", 17);
  text(m, "bench", 20);
  m.push_back(0x1A);
  text(m, "zev bench", 20);
  le16(m, 0x0104);
  // The header size counts itself: 4 bytes, eight 16-bit fields and the 256-byte order table.
  le32(m, 276);
  le16(m, 1);        // song length
  le16(m, 0);        // restart position
  le16(m, static_cast<uint32_t>(voices));
  le16(m, 1);        // patterns
  le16(m, 1);        // instruments
  le16(m, 1);        // linear frequencies
  le16(m, 6);
  le16(m, 125);
  for (int32_t i = 0; i < 256; ++i) m.push_back(0);
  Bytes rows;
  for (int32_t row = 0; row < 64; ++row) {
    for (int32_t v = 0; v < voices; ++v) {
      if (row == 0) {
        rows.push_back(0x83);  // note and instrument follow
        // Module notes count from 1 and 49 stands for the sample's root, so note 60 becomes 49 and
        // the range 48 to 71 becomes 37 to 60.
        rows.push_back(static_cast<uint8_t>(noteOf(v) - 60 + 49));
        rows.push_back(1);
      } else {
        // An empty packed cell takes one byte and leaves the note from the first row sounding.
        // With 32 voices the packed rows take 96 + 63 * 32 = 2112 bytes, well within the 16-bit
        // size field.
        rows.push_back(0x80);
      }
    }
  }
  le32(m, 9);
  m.push_back(0);
  le16(m, 64);
  le16(m, static_cast<uint32_t>(rows.size()));
  m.insert(m.end(), rows.begin(), rows.end());
  // The instrument header's size: 33 bytes up to the sample header size, then the 230 zeros below.
  // Those zeros map all 96 notes to the first sample and leave the envelopes off.
  le32(m, 263);
  text(m, "saw", 22);
  m.push_back(0);
  le16(m, 1);
  le32(m, 40);
  for (int32_t i = 0; i < 96 + 48 + 48 + 2 + 6 + 2 + 4 + 2 + 22; ++i) m.push_back(0);
  // Length, loop start and loop length are in bytes, hence twice the sample count.
  le32(m, 2 * SAMPLE_LENGTH);
  le32(m, 0);
  le32(m, 2 * SAMPLE_LENGTH);
  m.push_back(64);                          // volume
  // With the relative note below, the root is 8363 Hz raised by 29 - 28/128 semitones, about 44090
  // Hz.
  m.push_back(static_cast<uint8_t>(-28));   // fine tune: the root plays near 44100 Hz
  m.push_back(0x11);                        // forward loop, 16-bit
  m.push_back(128);
  m.push_back(29);                          // relative note
  m.push_back(0);
  text(m, "saw", 22);
  int16_t previous = 0;
  for (int16_t v : saw()) {
    // The format stores each sample as its difference from the one before. The largest step, from
    // 16320 back to -16384, is -32704 and still fits 16 bits.
    le16(m, static_cast<uint16_t>(static_cast<int16_t>(v - previous)));
    previous = v;
  }
  return m;
}

// Owns a song and a music driver playing it, set up by commands in the order the constructor gives
// them; block() then renders straight into out.
struct Driver {
  zev::MemoryRingDevice device;
  zev::MusicDriver* cell = nullptr;
  zev::Song* song = nullptr;
  std::vector<int16_t> out = std::vector<int16_t>(2 * BLOCK);

  Driver(int32_t voices, int32_t mode) {
    Bytes file = songFile(voices);
    int32_t starts[zev::SONG_START_COUNT];
    zev::loadSongBytes(file, &song, starts);
    song->ready = true;
    // INIT has to come first: cell is null until this command fills it in, and the next call
    // dereferences it.
    zev::musicCommand(&cell, zev::MUSIC_INIT,
                      MusicArgs{0, reinterpret_cast<intptr_t>(zev::soundDevice(device)), voices, BLOCK});
    zev::setMusicRingOps(*cell, &zev::MEMORY_RING);
    zev::musicCommand(&cell, zev::MUSIC_ATTACH, MusicArgs{reinterpret_cast<intptr_t>(song)});
    zev::musicCommand(&cell, zev::MUSIC_SET_TUNING, MusicArgs{440 * 65536});
    zev::musicCommand(&cell, zev::MUSIC_SET_TEMPO_SCALE, MusicArgs{100 * 65536});
    zev::musicCommand(&cell, zev::MUSIC_SET_FADE_STEP, MusicArgs{0});
    zev::musicCommand(&cell, zev::MUSIC_SET_VOLUME, MusicArgs{0x6000});
    zev::musicCommand(&cell, zev::MUSIC_SET_RENDER_MODE, MusicArgs{mode});
    zev::musicCommand(&cell, zev::MUSIC_OPEN, MusicArgs{16, 1, 0xAC440000u});
    zev::musicCommand(&cell, zev::MUSIC_START);
    // One block is rendered here so that the first block's start-up work stays out of the timings.
    block();
  }
  ~Driver() {
    // The driver is closed before the song attached to it is freed.
    zev::musicCommand(&cell, zev::MUSIC_CLOSE);
    zev::freeSong(song);
  }
  void block() { zev::renderBlock(*cell, out.data(), BLOCK); }
};

// The libopenmpt counterpart of Driver. mod stays null if the library rejects the file, so callers
// must check it before calling block().
struct Module {
  openmpt_module* mod = nullptr;
  std::vector<int16_t> out = std::vector<int16_t>(2 * BLOCK);

  Module(int32_t voices, int32_t filter, bool ramping) {
    Bytes file = moduleFile(voices);
    mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr);
    if (mod == nullptr) return;
    // Repeat without end. The pattern lasts 64 rows of 6 ticks at 20 ms, 7.68 s or about 330
    // blocks, after which the library would otherwise return no frames.
    openmpt_module_set_repeat_count(mod, -1);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, filter);
    // A strength of -1 asks for the library's default ramping and 0 turns ramping off.
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, ramping ? -1 : 0);
    block();
  }
  ~Module() {
    if (mod != nullptr) openmpt_module_destroy(mod);
  }
  void block() { openmpt_module_read_interleaved_stereo(mod, 44100, BLOCK, out.data()); }
};

// The libopenmpt filter that reads samples as a renderer mode does.
int32_t filterFor(int32_t mode) { return mode == 1 || mode == 2 ? 2 : mode == 3 || mode == 7 ? 4 : 1; }

void BM_Mixer(benchmark::State& state) {
  const auto mode = static_cast<int32_t>(state.range(0));
  const auto voices = static_cast<int32_t>(state.range(1));
  Driver d(voices, mode);
  for (auto _ : state) {
    d.block();
    benchmark::DoNotOptimize(d.out.data());
  }
  // A rate counter is divided by the CPU time of the run: if a 32-voice block took 1 ms, this
  // would show about 743.
  state.counters["voice_s_per_cpu_s"] =
      benchmark::Counter(voices * SECONDS_PER_BLOCK * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  // Seconds of music made per second of one core.
  state.counters["x_real_time"] =
      benchmark::Counter(SECONDS_PER_BLOCK * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mixer)->ArgsProduct({{0, 1, 2, 3, 7}, {1, 32, 256}});

void BM_OpenMpt32(benchmark::State& state) {
  const auto filter = static_cast<int32_t>(state.range(0));
  Module m(32, filter, false);
  if (m.mod == nullptr) {
    state.SkipWithError("libopenmpt refused the module");
    // Return before the loop, since block() would pass the null module on.
    return;
  }
  for (auto _ : state) {
    m.block();
    benchmark::DoNotOptimize(m.out.data());
  }
  state.counters["voice_s_per_cpu_s"] =
      benchmark::Counter(32 * SECONDS_PER_BLOCK * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenMpt32)->Arg(1)->Arg(2)->Arg(4);

// Both players block by block in turns; the counter is our time over theirs.
void BM_Versus32(benchmark::State& state) {
  const auto mode = static_cast<int32_t>(state.range(0));
  Driver d(32, mode);
  // Modes 0, 1, 3 and 7 get filter lengths 1, 2, 4 and 4, and mode 7 alone also has volume ramping
  // turned on.
  Module m(32, filterFor(mode), mode == 7);
  if (m.mod == nullptr) {
    state.SkipWithError("libopenmpt refused the module");
    return;
  }
  zev::bench::timeAgainst(
      state, "ours_over_theirs", 1,
      [&] {
        d.block();
        benchmark::DoNotOptimize(d.out.data());
      },
      [&] {
        m.block();
        benchmark::DoNotOptimize(m.out.data());
      });
}
BENCHMARK(BM_Versus32)->Arg(0)->Arg(1)->Arg(3)->Arg(7);

}  // namespace
