// The shipped effects, as built from their recipes, against the timing the game relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/status.h"
#include "files/file_layer.h"
#include "platform/headless/headless.h"
#include "sfx/sound_bytes.h"
#include "sfx/sound_effects.h"
#include "sfx/sound_file.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

// Checks the built effect files for length and loudness, then loads the set into a sound device on
// the headless platform. Paths are formed from the effect number in two hexadecimal digits, so 10
// becomes s0A.csf. Each file is decoded and scanned for its last non-silent sample and its peak,
// and the results are held against the limits in a table. Number 0x0D is left out on purpose, and
// both tests rely on its absence.
fs::path effectPath(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "s%02X.csf", number);
  return fs::path(ZEV_BINARY_DIR) / "content" / "sounds" / name;
}

struct Measured {
  double seconds = 0;   // the whole sound
  double audible = 0;   // up to its last sample that is not silence
  int peak = 0;
};

// Uses EXPECT because a fatal ASSERT cannot return a value. A sound without frames comes back as
// all zeros and then fails the caller's lower limits.
Measured measure(int number) {
  Measured m;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(readWholeFile(effectPath(number).string(), bytes, 1u << 24), 0) << effectPath(number);
  Sound sound;
  SoundSource source;
  source.bytes = bytes;
  EXPECT_EQ(readSound(source, sound), STATUS_OK) << number;
  if (sound.frames == 0) return m;
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(sound.bits, 16);
  // The rate is a 16.16 fixed-point number, so dividing by 65536 gives samples per second.
  const double rate = sound.rate / 65536.0;
  std::vector<int16_t> s = test::samples16(sound);
  std::size_t last = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Widening to int first keeps the absolute value of -32768 representable.
    m.peak = std::max(m.peak, std::abs(int{s[i]}));
    if (s[i] != 0) last = i + 1;
  }
  m.seconds = sound.frames / rate;
  m.audible = last / rate;
  return m;
}

TEST(ContentSounds, EffectsFitTheirRoles) {
  const struct {
    int number;
    const char* role;
    double maxAudible;  // seconds
  } effects[] = {
      {0x01, "explosion, cut by the next one", 0.4},
      {0x02, "big explosion: a death pauses 1.5 s, longer only while it sounds", 1.5},
      {0x03, "explosion, second variant", 0.4},
      {0x04, "refusal and clank", 0.2},
      {0x05, "shot, up to every other frame", 0.1},
      {0x06, "stronger shot", 0.1},
      {0x07, "hit without a kill", 0.1},
      {0x08, "item jingle: mutes the music, holds the select screen", 0.5},
      {0x09, "cursor move", 0.1},
      {0x0A, "fortress transformation, twice 0.62 s apart", 0.7},
      {0x0B, "small pop", 0.2},
      {0x0C, "small pop, second variant", 0.2},
      {0x0E, "bonus tick, restarted every frame of 16.7 ms", 0.016},
      {0x0F, "extra-life jingle: everything else waits for it", 0.8},
  };
  for (const auto& e : effects) {
    SCOPED_TRACE(e.role);
    ASSERT_TRUE(fs::exists(effectPath(e.number))) << effectPath(e.number);
    Measured m = measure(e.number);
    EXPECT_LE(m.audible, e.maxAudible);
    EXPECT_GT(m.audible, 0.005);
    // The peak must lie above 4095 and below 29490 of the 16-bit maximum, 32767.
    EXPECT_GT(m.peak, 32767 / 8) << "loud enough to hear";
    EXPECT_LT(m.peak, 32767 * 9 / 10) << "headroom: buffers have no volume control and the mix saturates";
  }
  EXPECT_FALSE(fs::exists(effectPath(0x0D))) << "effect 0x0D must not be supplied";
}

TEST(ContentSounds, TheGameSetLoads) {
  headless::reset();
  SoundEffects fx;
  ASSERT_EQ(openSoundDevice(fx, nullptr), STATUS_OK);
  for (int n = 1; n <= 15; ++n) {
    if (n == 0x0D) continue;
    FileHandle file = fileOpen(effectPath(n).string().c_str(), FILE_READ);
    ASSERT_NE(file, INVALID_FILE) << n;
    EXPECT_EQ(loadSoundEffect(fx, file, n), STATUS_OK) << n;
    fileClose(file);
  }
  // Fourteen files were loaded, so the count covers the numbers 0 to 15, including the unused
  // ones.
  EXPECT_EQ(fx.soundCount, 16);
  EXPECT_EQ(playSoundEffect(fx, 0x0F, 0, 1), 1);
  // Asking for the absent effect returns 0 and also silences channel 0, where 0x0F had just been
  // started.
  EXPECT_EQ(playSoundEffect(fx, 0x0D, 0, 0), 0);
  EXPECT_EQ(channelPlaying(fx, 0), 0);
  closeSoundDevice(fx);
}

}  // namespace
}  // namespace zev
