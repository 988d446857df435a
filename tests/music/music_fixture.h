#pragma once
// Helpers of the music tests: a writer for small song files, chunk by chunk, and a driver that
// streams into a ring in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "files/file_layer.h"
#include "music/output/music_command.h"
#include "music/output/memory_ring.h"
#include "music/output/music_output.h"
#include "music/song.h"

namespace zev::test {

using Bytes = std::vector<uint8_t>;

// Each helper grows the vector first and then writes into it.
inline uint8_t* grow(Bytes& out, std::size_t n) {
  const std::size_t at = out.size();
  out.resize(at + n);
  return out.data() + at;
}
inline void be16(Bytes& out, uint32_t v) { writeBe16(grow(out, 2), static_cast<uint16_t>(v)); }
inline void be32(Bytes& out, uint32_t v) { writeBe32(grow(out, 4), v); }
inline void le32(Bytes& out, uint32_t v) { writeLe32(grow(out, 4), v); }
inline void tag(Bytes& out, const char* t) { std::memcpy(grow(out, 4), t, 4); }
inline Bytes words(std::initializer_list<int64_t> values) {
  Bytes out(values.size() * 4);
  std::size_t at = 0;
  for (int64_t v : values) {
    writeBe32(out.data() + at, static_cast<uint32_t>(v));
    at += 4;
  }
  return out;
}
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Event {
  int32_t time;
  int32_t channel;
  int32_t code;
  int32_t parameter;
};

// Builds a song file: the tune index, then chunks in the order they are added.
struct SongBuilder {
  std::vector<uint16_t> index;
  Bytes chunks;
  int32_t version = 0;

  void chunk(const char* id, const Bytes& payload) {
    tag(chunks, id);
    be32(chunks, static_cast<uint32_t>(payload.size()));
    chunks.insert(chunks.end(), payload.begin(), payload.end());
  }
  void sampleInfo(int32_t i, int32_t length, uint32_t loopMode = 0, int32_t loopStart = 0,
                  int32_t loopEnd = 0, int32_t volume = 0x10000, int32_t pan = 0,
                  uint32_t rate = 0xAC440000u, int32_t root = 15360) {
    chunk("SMPI", words({i, length, loopMode, loopStart, loopEnd, volume, pan, rate, root}));
  }
  void sampleData(int32_t i, const std::vector<int16_t>& values) {
    Bytes p = words({i});
    tag(p, "PCM2");
    for (int16_t v : values) {
      p.push_back(static_cast<uint8_t>(v));
      p.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    chunk("SMPD", p);
  }
  void sample(int32_t i, const std::vector<int16_t>& values, uint32_t loopMode = 0,
              int32_t loopStart = 0, int32_t loopEnd = 0) {
    sampleInfo(i, static_cast<int32_t>(values.size()), loopMode, loopStart, loopEnd);
    sampleData(i, values);
  }
  // Instrument i mapping every note to sample s, with optional envelopes (-1 none).
  void instrument(int32_t i, int32_t s, int32_t fadeOut = 0, int32_t volumeEnvelope = -1,
                  int32_t panEnvelope = -1, int32_t pitchEnvelope = -1,
                  std::initializer_list<int64_t> vibrato = {0, 0, 0, 0, 0},
                  std::initializer_list<int64_t> tremolo = {0, 0, 0, 0, 0}) {
    Bytes p = words({i, fadeOut});
    for (int64_t v : vibrato) be32(p, static_cast<uint32_t>(v));
    for (int64_t v : tremolo) be32(p, static_cast<uint32_t>(v));
    p = p + words({volumeEnvelope, panEnvelope, pitchEnvelope, 0});
    chunk("INSI", p);
    Bytes m = words({i});
    tag(m, "IMC0");
    m.push_back(0x80);
    m.push_back(static_cast<uint8_t>(s));  // sample numbers below 128 fit one byte
    m.push_back(0x81);
    m.push_back(0x00);  // count 128
    chunk("INSM", m);
  }
  void envelope(int32_t i, const std::vector<int32_t>& values, int32_t flags = 0,
                int32_t sustainStart = 0, int32_t sustainEnd = 0, int32_t loopStart = 0,
                int32_t loopEnd = 0) {
    chunk("ENVI", words({i, sustainStart, sustainEnd, loopStart, loopEnd, flags, 0,
                         static_cast<int64_t>(values.size())}));
    Bytes d = words({i});
    tag(d, "EC04");
    for (int32_t v : values) be32(d, static_cast<uint32_t>(v));
    chunk("ENVD", d);
  }
  // A pattern in the packed form, its bytes stored as literals.
  void pattern(int32_t i, const std::vector<Event>& events) {
    chunk("PATI", words({i, static_cast<int64_t>(events.size())}));
    const std::size_t n = events.size();
    Bytes planes(n * 10);
    for (std::size_t k = 0; k < n; ++k) {
      const Event& e = events[k];
      planes[0 * n + k] = static_cast<uint8_t>(e.time >> 16);
      planes[1 * n + k] = static_cast<uint8_t>(e.time >> 8);
      planes[2 * n + k] = static_cast<uint8_t>(e.time);
      planes[3 * n + k] = static_cast<uint8_t>(e.channel);
      planes[4 * n + k] = static_cast<uint8_t>(e.code >> 8);
      planes[5 * n + k] = static_cast<uint8_t>(e.code);
      for (int b = 0; b < 4; ++b) {
        planes[(6 + b) * n + k] = static_cast<uint8_t>(static_cast<uint32_t>(e.parameter) >> (24 - 8 * b));
      }
    }
    Bytes d = words({i});
    tag(d, "PCT1");
    for (uint8_t b : planes) {
      d.push_back(0x00);
      d.push_back(b);
    }
    chunk("PATD", d);
  }
  void order(const std::vector<int32_t>& entries) {
    chunk("SEQI", words({0, static_cast<int64_t>(entries.size())}));
    Bytes d = words({0});
    tag(d, "SCT0");
    for (int32_t e : entries) {
      // Unsigned numbers below 16384.
      if (e >= 128) d.push_back(static_cast<uint8_t>(0x80 | (e >> 7)));
      d.push_back(static_cast<uint8_t>(e & 0x7F));
    }
    chunk("SEQD", d);
  }

  Bytes bytes() const {
    Bytes out;
    be32(out, static_cast<uint32_t>(index.size()));
    for (uint16_t v : index) be16(out, v);
    const std::size_t containerAt = out.size();
    tag(out, "QRX3");
    be32(out, 0);  // length, below
    be32(out, static_cast<uint32_t>(version));
    out.insert(out.end(), chunks.begin(), chunks.end());
    const uint32_t length = static_cast<uint32_t>(out.size() - 8);
    for (int b = 0; b < 4; ++b) out[containerAt + 4 + b] = static_cast<uint8_t>(length >> (24 - 8 * b));
    return out;
  }
};

inline int32_t loadBytes(const Bytes& bytes, Song** song, int32_t* starts = nullptr) {
  int32_t local[SONG_START_COUNT];
  return loadSongBytes(bytes, song, starts != nullptr ? starts : local);
}

// A temporary folder removed with the fixture.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    // Tests of this program run in parallel processes: the process id keeps their folders apart.
    static int32_t made = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "zev_music_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
    if (test != nullptr) name += std::string("_") + test->name();
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string write(const std::string& name, const Bytes& bytes) const {
    std::string file = (path / name).string();
    EXPECT_EQ(replaceFileContents(file, bytes), 0);
    return file;
  }
};

// A driver on the memory ring (four-block path) playing a loaded song at 44100 Hz, tuning 440 and
// tempo scale 100, so that a sample at 44100 Hz plays one step per frame at its root pitch.
struct TestDriver {
  MemoryRingDevice device;
  MusicDriver* cell = nullptr;
  MusicDriver** handle = &cell;
  Song* song = nullptr;

  explicit TestDriver(int32_t channels = 8, bool streamPath = true) {
    MusicArgs init{0, streamPath ? reinterpret_cast<intptr_t>(soundDevice(device)) : 0, channels, 1024};
    EXPECT_EQ(musicCommand(handle, MUSIC_INIT, init), STATUS_OK);
    setMusicRingOps(*cell, &MEMORY_RING);
  }
  ~TestDriver() {
    if (cell != nullptr) musicCommand(handle, MUSIC_CLOSE);
    freeSong(song);
  }
  MusicDriver& d() { return *cell; }
  intptr_t cmd(uint32_t code, intptr_t p0 = 0, intptr_t p1 = 0, intptr_t p2 = 0) {
    return musicCommand(handle, code, MusicArgs{p0, p1, p2, 0});
  }
  // Loads, attaches and opens; returns the open's status.
  int32_t play(const SongBuilder& builder, bool start = true) {
    EXPECT_EQ(loadBytes(builder.bytes(), &song), STATUS_OK);
    if (song == nullptr) return STATUS_FAILED;
    song->ready = true;
    cmd(MUSIC_ATTACH, reinterpret_cast<intptr_t>(song));
    cmd(MUSIC_SET_TUNING, 440 * 65536);
    cmd(MUSIC_SET_TEMPO_SCALE, 100 * 65536);
    cmd(MUSIC_SET_VOLUME, 0x10000);
    auto status = static_cast<int32_t>(cmd(MUSIC_OPEN, 16, 1, 0xAC440000u));
    if (status == STATUS_OK && start) cmd(MUSIC_START);
    return status;
  }
  // Renders frames through the block loop and returns them interleaved.
  std::vector<int16_t> render(int32_t frames) {
    std::vector<int16_t> out(2 * static_cast<std::size_t>(frames));
    renderBlock(*cell, out.data(), frames);
    return out;
  }
};

}  // namespace zev::test
