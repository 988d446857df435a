// Every render mode, plain and with the arpeggio, against the frame-by-frame reference and
// against stored hashes of what the renderers produced before they were made fast; and the game's
// own tunes through the whole driver, with the driver's renderers and with the reference ones.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "music/output/game_music.h"
#include "music/music_driver.h"
#include "music_fixture.h"
#include "reference_renderer.h"

namespace zev {
namespace {

using test::SongBuilder;

// Builds pseudo-random channel scenes and renders each twice on one driver, with the driver's
// renderers and with the frame-by-frame ones, then compares the mix and the channel state. A scene
// depends only on its number and the list of steps, so both runs start alike and their hashes can
// be stored. The tune tests instead run two whole players side by side and compare their blocks.
// Changing the generator, the samples, the value lists or the order of draws changes the scenes
// and so the stored hashes.
struct Lcg {
  uint32_t state;
  uint32_t next() {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, the lowest one simply
    // alternating, so they are dropped before below() takes a remainder.
    return state >> 8;
  }
  uint32_t below(uint32_t n) { return next() % n; }
  template <typename T, std::size_t N>
  T pick(const T (&values)[N]) {
    return values[below(N)];
  }
};

// Takes each value as eight bytes, low byte first, so 32-bit mix values and 64-bit state values go
// in alike on any machine. The result depends on the order of the values.
struct Hash {
  uint64_t value = 1469598103934665603ull;
  void add(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      value ^= static_cast<uint8_t>(v >> (8 * i));
      value *= 1099511628211ull;
    }
  }
};

// A random walk in steps of -6000 to 6000, held inside 16 bits before the cast, which would
// otherwise wrap a loud sample to the other sign.
std::vector<int16_t> noise(int32_t n, uint32_t seed) {
  std::vector<int16_t> v(static_cast<std::size_t>(n));
  Lcg rng{seed};
  int32_t level = 0;
  for (int16_t& s : v) {
    level += static_cast<int32_t>(rng.below(12001)) - 6000;
    level = level > 32767 ? 32767 : level < -32768 ? -32768 : level;
    s = static_cast<int16_t>(level);
  }
  return v;
}

// Samples of every loop kind, tiny loops, and a full-scale square that makes the cubic clip.
SongBuilder sceneSong() {
  SongBuilder b;
  const std::vector<int16_t> data = noise(3000, 7);
  b.sample(0, data);
  b.sample(1, data, LOOP_FORWARD, 100, 2900);
  b.sample(2, data, LOOP_PING_PONG, 500, 1500);
  // Loops shorter than a step make one frame's advance wrap several times: from 10 with a step of
  // 7, position 17 goes to 14 and then to 11 in the loop from 10 to 13.
  b.sample(3, noise(64, 9), LOOP_FORWARD, 10, 13);
  b.sample(4, noise(64, 11), LOOP_PING_PONG, 5, 6);
  std::vector<int16_t> square(256);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 3) % 2 ? 32767 : -32768;
  b.sample(5, square, LOOP_FORWARD, 0, 256);
  b.sample(6, {9000, -12000, 30000, -32768, 4});
  b.sample(7, data, LOOP_PING_PONG, 0, 3000);
  return b;
}

struct Outcome {
  std::vector<int32_t> mix;
  // The renderer's return value and the channel fields after each slice, so a position or ramp
  // carried over wrongly shows even where the mix agrees.
  std::vector<int64_t> state;
};

// 16.16 steps, from standing still (0) over 1/256 of a sample (0x100) to just under eight samples
// a frame (0x7FFF3).
const uint32_t SCENE_STEPS[] = {0x10000, 0x18000, 0x8123, 0x2F000, 0x7FFF3, 0x100, 0, 0x12345, 0xFFFF,
                                0x1FFFF, 0x30001};

// Scene k: one channel set up from the generator, rendered in slices that fill one block, over
// a mix buffer that already holds something.
Outcome playScene(MusicDriver& d, uint32_t k, ChannelRenderer plain, ChannelRenderer arpeggio,
                  bool withArpeggio, std::span<const uint32_t> steps = SCENE_STEPS) {
  static const int32_t VOLUMES[] = {0, 1, 0x3000, 0x8000, 0x10000, 0x10000};
  // 5000 and -7000 lie outside the range of -4096 to 4096 in which the reference holds a pan.
  static const int32_t PANS[] = {-4096, -1000, 0, 2500, 4096, 5000, -7000};
  // Each row adds up to 1024 frames; the zeros only fill the row and are skipped.
  static const int32_t SLICES[][5] = {{1024, 0, 0, 0, 0}, {1, 5, 64, 333, 621}, {600, 424, 0, 0, 0},
                                      {17, 17, 990, 0, 0}};
  Lcg rng{k * 2654435761u + 1};
  SynthChannel& c = d.channels[0];
  resetChannel(d, c);
  selectSample(d, c, static_cast<int32_t>(rng.below(8)));
  c.keyFlags = KEY_SOUNDING | KEY_HELD;
  const uint32_t step = steps[rng.below(static_cast<uint32_t>(steps.size()))];
  c.stepInteger = static_cast<uint16_t>(step >> 16);
  c.stepFraction = static_cast<uint16_t>(step);
  c.finalVolume = rng.pick(VOLUMES);
  c.finalPan = rng.pick(PANS);
  // One time in three the current value is already at its target. Otherwise it is drawn on its
  // own, which gives mode 7 a ramp to follow, at most 96 a frame for volume and 16 for pan.
  c.currentVolume = rng.below(3) == 0 ? c.finalVolume : rng.pick(VOLUMES);
  c.currentPan = rng.below(3) == 0 ? c.finalPan : rng.pick(PANS);
  switch (rng.below(6)) {
    case 0: c.position = 0; break;
    case 1: c.position = static_cast<int32_t>(rng.below(static_cast<uint32_t>(c.sampleLength))); break;
    case 2: c.position = c.loopEnd > 0 && c.loopEnd < c.sampleLength ? c.loopEnd - 1 : c.sampleLength - 1; break;
    // Far past the end: in the reference an unlooped sample stops at once and a looped one is
    // folded back into its loop.
    case 3: c.position = 0x0FFFFFFF; break;
    // The reference restarts a position before the sample at 0, with fraction 0 and running
    // forward.
    case 4: c.position = -7; break;
    default:
      // Sample 2 gets (500 + 1500) / 2 = 1000. Samples without a loop that ends inside them get
      // 20, which is already past the end of the five-sample one.
      c.position = c.loopEnd > c.loopStart && c.loopEnd < c.sampleLength ? (c.loopStart + c.loopEnd) / 2 : 20;
      if (c.loopMode & LOOP_PING_PONG) c.loopMode |= LOOP_BACKWARD;
      break;
  }
  c.positionFraction = static_cast<uint16_t>(rng.next());
  if (withArpeggio) {
    static const int32_t OFFSETS[][2] = {{0, 0}, {4 * 256, 7 * 256}, {-12 * 256, 3 * 256}, {24 * 256, -5 * 256}};
    const auto& o = OFFSETS[rng.below(4)];
    c.finalPitch = ROOT_PITCH + static_cast<int32_t>(rng.below(2000)) - 1000;
    c.arpeggio = {1, rng.below(2) ? 0 : 850, static_cast<int32_t>(rng.below(3)), o[0], o[1]};
    // Works from the channel alone, so the pitch and the arpeggio fields have to be set first.
    pitchToStep(c);
  }
  Lcg fill{k + 99};
  // Renderers add into the buffer, so it starts with values from -1000 to 1000; one that overwrote
  // them would differ from the reference.
  for (int32_t i = 0; i < 2 * d.blockFrames; ++i) d.mixBuffer[i] = static_cast<int32_t>(fill.below(2001)) - 1000;

  Outcome out;
  int32_t offset = 0;
  for (int32_t n : SLICES[rng.below(4)]) {
    if (n == 0 || (c.keyFlags & KEY_SOUNDING) == 0) continue;
    out.state.push_back((withArpeggio ? arpeggio : plain)(d, c, offset, n));
    out.state.insert(out.state.end(), {c.position, c.positionFraction, c.loopMode, c.keyFlags, c.currentVolume,
                                       c.currentPan, c.arpeggio.counter, c.arpeggio.stepIndex, c.stepInteger,
                                       c.stepFraction});
    offset += n;
  }
  out.mix.assign(d.mixBuffer, d.mixBuffer + 2 * d.blockFrames);
  return out;
}

constexpr uint32_t SCENES = 400;

// Hashes of the scenes as the renderers mixed them before they took spans and vector paths, by
// render mode, plain then with the arpeggio.
const uint64_t STORED[8][2] = {
    {0xf3edb93bd51d81e8ull, 0x3c768a1b716f9413ull},
    {0xeee7172bbe897214ull, 0xc50b354e25eaad85ull},
    {0x3131a2c68eb7443full, 0xb0fe5315260d3814ull},
    {0xe7c14a8f7221aebaull, 0x4ace0a972fccbfe6ull},
    {0xf3edb93bd51d81e8ull, 0x3c768a1b716f9413ull},
    {0xf3edb93bd51d81e8ull, 0x3c768a1b716f9413ull},
    {0xf3edb93bd51d81e8ull, 0x3c768a1b716f9413ull},
    {0x7f679f4c87c890acull, 0x94b84ded8b3c8c61ull},
};

// With the vector registers and without them.
class RenderExactness : public ::testing::TestWithParam<bool> {};

TEST_P(RenderExactness, EveryModeEqualsTheReferenceAndItsStoredHash) {
  const bool vectors = GetParam();
  test::TestDriver t(1);
  ASSERT_EQ(t.play(sceneSong(), false), STATUS_OK);
  MusicDriver& d = t.d();
  // Modes 4, 5 and 6 have no case of their own in the reference and render like mode 0, which is
  // why their stored rows are the same.
  for (int32_t mode = 0; mode < 8; ++mode) {
    for (int32_t arp = 0; arp < 2; ++arp) {
      Hash hash;
      for (uint32_t k = 0; k < SCENES; ++k) {
        const Outcome fast = playScene(d, k, plainRenderer(mode, vectors), arpeggioRenderer(mode, vectors), arp != 0);
        const Outcome reference = playScene(d, k, test::referenceRendererFor<false>(mode),
                                            test::referenceRendererFor<true>(mode), arp != 0);
        ASSERT_EQ(fast.state, reference.state) << "mode " << mode << " arpeggio " << arp << " scene " << k;
        ASSERT_EQ(fast.mix, reference.mix) << "mode " << mode << " arpeggio " << arp << " scene " << k;
        for (int32_t v : fast.mix) hash.add(v);
        for (int64_t v : fast.state) hash.add(v);
      }
      // Catches a change that moves the driver's renderers and the reference together, which the
      // comparisons above would pass.
      EXPECT_EQ(hash.value, STORED[mode][arp]) << "mode " << mode << " arpeggio " << arp << std::hex
                                               << " hash 0x" << hash.value;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Vectors, RenderExactness, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "vectors" : "plain"); });

// Steps on either side of where the vector renderers change how they read a sample: a window of
// it for each four frames up to 4/3 of a sample a frame, one for each two frames up to four
// samples, gathers beyond.
TEST(RenderEdges, StepsWhereTheVectorRenderersChangeHowTheyReadEqualTheReference) {
  // 4/3 falls between 0x15555 and 0x15556, so the first two lie on either side of it. The next
  // three surround four samples, 0x40000, and 0x4C000 is 4.75.
  static const uint32_t EDGES[] = {0x15555, 0x15556, 0x3FFFF, 0x40000, 0x40001, 0x4C000};
  test::TestDriver t(1);
  ASSERT_EQ(t.play(sceneSong(), false), STATUS_OK);
  MusicDriver& d = t.d();
  for (int32_t mode : {0, 1, 2, 3, 7}) {
    for (int32_t arp = 0; arp < 2; ++arp) {
      for (uint32_t k = 0; k < 200; ++k) {
        const Outcome fast = playScene(d, k, plainRenderer(mode, true), arpeggioRenderer(mode, true), arp != 0, EDGES);
        const Outcome reference = playScene(d, k, test::referenceRendererFor<false>(mode),
                                            test::referenceRendererFor<true>(mode), arp != 0, EDGES);
        ASSERT_EQ(fast.state, reference.state) << "mode " << mode << " arpeggio " << arp << " scene " << k;
        ASSERT_EQ(fast.mix, reference.mix) << "mode " << mode << " arpeggio " << arp << " scene " << k;
      }
    }
  }
}

// The game's song, started as the game starts it, every tune for a few seconds, in every render
// mode with and without the vector registers.
class TuneExactness : public ::testing::TestWithParam<std::tuple<int32_t, bool>> {};

// Each player has its own device and driver, so two can run side by side. ready stays false when a
// step of the setup fails, and has to be checked before block() is called.
struct TunePlayer {
  MemoryRingDevice device;
  GameMusic music;
  bool ready = false;
  TunePlayer(int32_t mode, bool reference, bool vectors = true) {
    if (initMusic(music, nullptr, soundDevice(device)) != STATUS_OK) return;
    setMusicRingOps(*music.driverCell, &MEMORY_RING);
    const std::string path = std::string(ZEV_BINARY_DIR) + "/" + SONG_FILE_NAME;
    if (loadSongFile(music, path.c_str()) != STATUS_OK) return;
    if (startGameMusic(music, DEFAULT_TUNING, DEFAULT_TEMPO, true) != STATUS_OK) return;
    // The mode has to be set first, because useReferenceRenderers() picks by d.renderMode.
    musicCommand(musicHandle(music), MUSIC_SET_RENDER_MODE, MusicArgs{mode});
    MusicDriver& d = *music.driverCell;
    if (reference) {
      test::useReferenceRenderers(d);
    } else {
      d.renderPlain = plainRenderer(mode, vectors);
      d.renderArpeggio = arpeggioRenderer(mode, vectors);
    }
    // The same fixed seed in both players makes the driver's random choices fall alike.
    music.driverCell->randomSeed = 20030401;
    ready = true;
  }
  // Runs after an early return of the constructor too, so it may meet music that is only partly
  // set up.
  ~TunePlayer() { closeGameMusic(music); }
  std::vector<int16_t> block() {
    std::vector<int16_t> out(2 * GAME_MUSIC_BLOCK_FRAMES);
    renderBlock(*music.driverCell, out.data(), GAME_MUSIC_BLOCK_FRAMES);
    return out;
  }
};

TEST_P(TuneExactness, EveryTuneSoundsAsTheReferenceRenders) {
  constexpr int32_t BLOCKS = 520;  // 12 seconds
  const auto [mode, vectors] = GetParam();
  for (int32_t tune = 0; tune < SONG_START_COUNT; ++tune) {
    TunePlayer fast(mode, false, vectors), reference(mode, true);
    ASSERT_TRUE(fast.ready && reference.ready) << "cannot play " << ZEV_BINARY_DIR << "/" << SONG_FILE_NAME;
    playSong(fast.music, tune);
    playSong(reference.music, tune);
    for (int32_t b = 0; b < BLOCKS; ++b) ASSERT_EQ(fast.block(), reference.block()) << "tune " << tune << " block " << b;
  }
}

// Range() leaves out its end, so modes 0 to 7, with and without vectors, give 16 instances, named
// like mode_3_vectors.
INSTANTIATE_TEST_SUITE_P(Modes, TuneExactness, ::testing::Combine(::testing::Range(0, 8), ::testing::Bool()),
                         [](const auto& p) {
                           return "mode_" + std::to_string(std::get<0>(p.param)) +
                                  (std::get<1>(p.param) ? "_vectors" : "_plain");
                         });

}  // namespace
}  // namespace zev
