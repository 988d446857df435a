/*
 * Plays sound effects on the headless platform, whose clock moves only when a test advances it,
 * and checks which channel holds which effect and what reaches the output. Effects are built in
 * memory, loaded into numbered slots and started on channels. The results are then read from the
 * channel table, from the buffers or from a captured WAV file. One SoundEffects object per test
 * holds the device, slots and channels, so the order of plays and time steps within a test
 * matters.
 */
#include "sfx/sound_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "platform/headless/headless.h"
#include "platform/common/mixer.h"
#include "platform/headless/headless_audio.h"
#include "sfx/sound_bytes.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

constexpr int64_t AUDIO_FRAME = headless::COUNTS_PER_AUDIO_FRAME;

// Steps of 7 give neighbouring frames different values, so a shifted or repeated sample shows up.
// Long ramps wrap through the 16-bit cast.
std::vector<int16_t> ramp(uint32_t frames, int16_t start) {
  std::vector<int16_t> v(frames);
  for (uint32_t i = 0; i < frames; ++i) v[i] = static_cast<int16_t>(start + 7 * i);
  return v;
}

class SoundEffectsTest : public testing::Test {
 protected:
  // The platform is reset before the device is opened, so every test starts from the same clock
  // and mixer state.
  void SetUp() override {
    headless::reset();
    headless::setAudioChunkFrames(1024);
    // The test's own name is part of the path, so tests running at the same time don't share a
    // folder.
    folder = fs::temp_directory_path() /
             ("zev_sound_effects_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(openSoundDevice(fx, nullptr), STATUS_OK);
  }
  void TearDown() override {
    // A failed assertion can leave a test with its capture still running. It is finished before
    // the device closes and before the folder holding its file is removed.
    if (headless::audioCaptureRunning()) headless::finishAudioCapture();
    closeSoundDevice(fx);
    fs::remove_all(folder);
  }

  void load(int32_t number, uint32_t frames = 100) {
    // The starting value is the number times 1000, which tells effects apart by their samples:
    // effect 1 begins at 1000, effect 2 at 2000.
    std::vector<uint8_t> file = test::pcm16File(ramp(frames, static_cast<int16_t>(number * 1000)), 1);
    ASSERT_EQ(loadSoundEffect(fx, file, number), STATUS_OK) << number;
  }
  // Leaves a gap at 0x0D below the highest number 15, so a test can tell an empty slot inside the
  // count from a number beyond it.
  void loadGameSet() {
    for (int32_t n = 1; n <= 15; ++n)
      if (n != 0x0D) load(n);
  }
  // Goes to an absolute frame on the headless clock by advancing the difference from now;
  // runFrames moves on by a relative amount instead.
  static void runTo(int64_t frame) { headless::advanceTime(frame * AUDIO_FRAME - headless::now()); }
  static void runFrames(int64_t frames) { headless::advanceTime(frames * AUDIO_FRAME); }

  std::vector<int16_t> captured(const fs::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> left;
    // Samples begin after the 44-byte WAV header, and a stereo 16-bit frame takes 4 bytes, of
    // which the first two are the left sample. The bound skips an incomplete last frame.
    for (std::size_t i = 44; i + 3 < bytes.size(); i += 4) left.push_back(static_cast<int16_t>(readLe16(&bytes[i])));
    return left;
  }

  SoundEffects fx;
  fs::path folder;
};

TEST_F(SoundEffectsTest, ShortEffectIsFollowedBySilenceToItsMinimumLength) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    // The second pass needs a fresh clock as well as a fresh device, because runTo counts from
    // zero and the captured frames are compared by index.
    closeSoundDevice(fx);
    headless::reset();
    ASSERT_EQ(openSoundDevice(fx, nullptr), STATUS_OK);
    load(1);
    fs::path wav = folder / "effect.wav";
    ASSERT_EQ(headless::startAudioCapture(wav.string()), 0);
    EXPECT_EQ(playSoundEffect(fx, 1, 1, 0, loop), 0);
    EXPECT_EQ(channelPlaying(fx, 1), 1);
    // The 100 frames of sound are long over here; 8191 is the last frame before the 8192-frame
    // minimum ends.
    runTo(8191);
    EXPECT_EQ(channelPlaying(fx, 1), 1) << "the silent tail still counts as sounding";
    runTo(8192);
    EXPECT_EQ(channelPlaying(fx, 1), loop ? 1 : 0);
    runTo(8192 + 1024);
    ASSERT_EQ(headless::finishAudioCapture(), 0);
    std::vector<int16_t> left = captured(wav);
    ASSERT_EQ(left.size(), 8192u + 1024);
    std::vector<int16_t> sound = ramp(100, 1000);
    for (uint32_t i = 0; i < left.size(); ++i) {
      // A looping effect repeats after the padded length, not after its own 100 frames. Frame 8197
      // is position 5 of the second round: 1000 + 7 * 5 = 1035 when looping, 0 when played once.
      uint32_t at = i % 8192;
      int16_t want = (at < 100 && (loop || i < 8192)) ? sound[at] : 0;
      ASSERT_EQ(left[i], want) << "frame " << i;
    }
  }
}

TEST_F(SoundEffectsTest, EightBitEffectsEndInTrueSilence) {
  // Unsigned 8-bit samples rest at 128, so padding with zero bytes would give a loud constant
  // level instead of silence.
  std::vector<uint8_t> file = test::pcm8File({200, 100, 228}, 1, 22050);
  ASSERT_EQ(loadSoundEffect(fx, file, 2), STATUS_OK);
  fs::path wav = folder / "eight.wav";
  ASSERT_EQ(headless::startAudioCapture(wav.string()), 0);
  playSoundEffect(fx, 2);
  runTo(4096);
  ASSERT_EQ(headless::finishAudioCapture(), 0);
  std::vector<int16_t> left = captured(wav);
  EXPECT_EQ(left[0], (200 - 128) * 256);
  // Three samples at 22050 Hz cover six frames of 44100 Hz output, so from frame 8 on only padding
  // is heard.
  for (std::size_t i = 8; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << "frame " << i;
}

// A play that succeeds returns its priority and a refused one returns 0. A result of 0 is
// therefore ambiguous at priority 0, which is why each step also checks what channel 1 holds.
TEST_F(SoundEffectsTest, PriorityRules) {
  load(1, 20000);  // long enough to still sound
  load(2, 20000);
  load(3, 50);
  struct Step {
    int32_t effect, channel, priority;
    int32_t result;
    int32_t onChannel;  // what channel 1 then plays
  };
  // The steps build on each other with no time passing between them, so the sound left by one step
  // is what the next one meets.
  const Step steps[] = {
      {1, 1, 1, 1, 1},  // A at priority 1
      {2, 1, 0, 0, 1},  // B at a lower priority is refused while A sounds
      {2, 1, 1, 1, 2},  // an equal priority takes the channel over
      {1, 1, 5, 5, 1},  // so does a higher one
      {3, 2, 0, 0, 1},  // another channel is free
  };
  for (const Step& s : steps) {
    EXPECT_EQ(playSoundEffect(fx, s.effect, s.channel, s.priority), s.result) << s.effect << " at " << s.priority;
    EXPECT_EQ(channelPlaying(fx, 1), s.onChannel);
  }
  EXPECT_EQ(channelPlaying(fx, 2), 3);
  // A finished sound never blocks: once effect 1 has ended, priority 0 gets the channel.
  runFrames(20480);
  // 20480 frames outlast the 20000 of effect 1, which the fourth step started afresh.
  EXPECT_EQ(playSoundEffect(fx, 3, 1, 0), 0);
  EXPECT_EQ(channelPlaying(fx, 1), 3);
  EXPECT_EQ(fx.channels[1].priority, 0);
}

// A number that names no sound but lies below the count, or is zero or negative, silences all
// channels and returns 0. A number at or above the count is an error that leaves the playing
// sounds alone.
TEST_F(SoundEffectsTest, StopRequestsAndRefusals) {
  loadGameSet();
  EXPECT_EQ(fx.soundCount, 16);
  struct Case {
    const char* name;
    int32_t effect;
    int32_t result;
    bool stopsAll;
  };
  const Case cases[] = {
      {"effect 0x0D is never loaded", 0x0D, 0, true},
      {"effect 0 means none", 0, 0, true},
      {"a negative number", -4, 0, true},
      {"not below the count", 16, STATUS_BAD_PARAMETER, false},
      {"far beyond", 200, STATUS_BAD_PARAMETER, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(playSoundEffect(fx, 5, 0), 0);
    // Priority 1 also works on the passes after a refusal, when effect 7 still holds the channel:
    // an equal priority takes it over.
    ASSERT_EQ(playSoundEffect(fx, 7, 1, 1), 1);
    ASSERT_EQ(playSoundEffect(fx, 14, 2), 0);
    // Kept beforehand, so the buffer itself can be asked whether it stopped, apart from what the
    // channel table says.
    platform::SoundBuffer* seven = fx.buffers[7];
    EXPECT_EQ(playSoundEffect(fx, k.effect, 3, 0), k.result);
    for (int32_t ch : {0, 1, 2}) EXPECT_EQ(fx.channels[ch].effect == 0, k.stopsAll) << "channel " << ch;
    EXPECT_EQ(platform::soundBufferPlaying(seven), !k.stopsAll);
  }
  // Channels run from 0 to 3, so both neighbours of that range are refused.
  EXPECT_EQ(playSoundEffect(fx, 5, 4), STATUS_BAD_PARAMETER);
  EXPECT_EQ(playSoundEffect(fx, 5, -1), STATUS_BAD_PARAMETER);
}

TEST_F(SoundEffectsTest, SingleChannelRoutingAndDisabling) {
  loadGameSet();
  fx.multiChannel = 0;
  // With multiChannel off, the requested channel 3 is replaced by channel 0 before the priority is
  // compared.
  EXPECT_EQ(playSoundEffect(fx, 8, 3, 1), 1);
  EXPECT_EQ(fx.channels[3].effect, 0);
  EXPECT_EQ(channelPlaying(fx, 0), 8);
  // Channel 7 would be out of range in multi-channel mode; here it is accepted, and the 0 comes
  // from losing to priority 1.
  EXPECT_EQ(playSoundEffect(fx, 9, 7, 0), 0) << "any channel number becomes channel 0, which 8 holds";
  EXPECT_EQ(channelPlaying(fx, 0), 8);
  fx.multiChannel = 1;
  EXPECT_EQ(playSoundEffect(fx, 9, 3), 0);
  EXPECT_EQ(channelPlaying(fx, 3), 9);
  enableSoundEffects(fx, false);
  for (int32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(fx.channels[ch].effect, 0);
  // While disabled, a play returns 0 even though it asks for priority 4, and nothing starts.
  EXPECT_EQ(playSoundEffect(fx, 9, 3, 4), 0);
  EXPECT_EQ(channelPlaying(fx, 3), 0);
  enableSoundEffects(fx, true);
  EXPECT_EQ(playSoundEffect(fx, 9, 3, 4), 4);
}

TEST_F(SoundEffectsTest, OneBufferPerEffect) {
  load(5, 3000);
  ASSERT_EQ(playSoundEffect(fx, 5, 0), 0);
  runFrames(2048);
  uint32_t position = 0;
  platform::soundBufferPosition(fx.buffers[5], position);
  // The position is in bytes: 2048 mono frames of 2 bytes each.
  EXPECT_EQ(position, 2048u * 2);
  // Starting it on another channel restarts the same sound; both channels hold it.
  ASSERT_EQ(playSoundEffect(fx, 5, 2), 0);
  platform::soundBufferPosition(fx.buffers[5], position);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(fx.channels[0].buffer, fx.channels[2].buffer);
  // When it has ended, asking about one channel frees every channel that held it.
  runFrames(8192);
  // Channels are freed lazily: effect 5 has ended after its padded 8192 frames, yet channel 2
  // keeps it until some channel is queried.
  EXPECT_EQ(fx.channels[2].effect, 5);
  EXPECT_EQ(channelPlaying(fx, 0), 0);
  EXPECT_EQ(fx.channels[2].effect, 0);
  EXPECT_EQ(fx.channels[2].buffer, nullptr);
}

// A failed load must leave neither a sound without a buffer nor a raised count. The three-channel
// file is the telling case, since it decodes and fails only when its buffer is created.
TEST_F(SoundEffectsTest, LoadFailuresLeaveTheSlotEmpty) {
  std::vector<uint8_t> good = test::pcm16File(ramp(10, 0), 1);
  std::vector<uint8_t> damaged = good;
  damaged[3] = '2';
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> threeChannels = test::pcm16File(ramp(12, 0), 3);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    int32_t number;
    int32_t status;
  };
  // Reader errors are folded together: a wrong signature and an early end both come back as
  // STATUS_FAILED.
  const Case cases[] = {
      {"number 64", &good, 64, STATUS_NO_MEMORY},   {"number -1", &good, -1, STATUS_NO_MEMORY},
      {"not a sound file", &damaged, 4, STATUS_FAILED}, {"ends early", &cut, 4, STATUS_FAILED},
      {"no buffer for three channels", &threeChannels, 4, STATUS_UNSUPPORTED},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(loadSoundEffect(fx, *k.file, k.number), k.status) << k.name;
    EXPECT_EQ(fx.soundCount, 0) << k.name;
    // Numbers -1 and 64 would index outside the slot arrays.
    if (k.number >= 0 && k.number < SOUND_EFFECT_SLOTS) {
      EXPECT_EQ(fx.sounds[k.number], nullptr) << k.name;
      EXPECT_EQ(fx.buffers[k.number], nullptr) << k.name;
    }
  }
  SoundEffects closed;
  EXPECT_EQ(loadSoundEffect(closed, good, 4), STATUS_UNSUPPORTED) << "no device, no buffer";
  EXPECT_EQ(closed.sounds[4], nullptr);
}

TEST_F(SoundEffectsTest, LoadsFromAnArchiveFilePosition) {
  fs::path path = folder / "archive.bin";
  std::vector<uint8_t> sound = test::pcm16File(ramp(64, 5), 1, 22050);
  {
    std::ofstream out(path, std::ios::binary);
    out << "0123456789";
    out.write(reinterpret_cast<const char*>(sound.data()), static_cast<std::streamsize>(sound.size()));
  }
  FileHandle file = fileOpen(path.string().c_str(), FILE_READ);
  ASSERT_NE(file, INVALID_FILE);
  // Skips the ten digits; loading begins at the handle's current position, not at the start of the
  // file.
  fileSeek(file, SEEK_FROM_START, 10);
  EXPECT_EQ(loadSoundEffect(fx, file, 9), STATUS_OK);
  fileClose(file);
  ASSERT_NE(fx.sounds[9], nullptr);
  EXPECT_EQ(fx.sounds[9]->frames, 64u);
  EXPECT_EQ(fx.sounds[9]->rate, 22050u << 16);
  EXPECT_EQ(fx.buffers[9]->format.samplesPerSecond, 22050u);
  // The sound keeps its 64 frames, while the buffer is padded to the minimum of 8192 frames.
  EXPECT_EQ(fx.buffers[9]->data.size(), 8192u * 2);
  EXPECT_EQ(fx.soundCount, 10);
  EXPECT_EQ(loadSoundEffect(fx, INVALID_FILE, 3), STATUS_FAILED);
}

TEST_F(SoundEffectsTest, CountIsTheHighestLoadedNumberPlusOne) {
  load(9);
  load(3);
  // Loading 3 after 9 doesn't lower the count, and the empty slots between them don't matter.
  EXPECT_EQ(fx.soundCount, 10);
  EXPECT_EQ(playSoundEffect(fx, 9, 0), 0);
  EXPECT_EQ(channelPlaying(fx, 0), 9);
  // Loading a number again replaces its sound and frees the channels that held the old one.
  load(9, 30000);
  EXPECT_EQ(fx.channels[0].effect, 0);
  EXPECT_EQ(fx.sounds[9]->frames, 30000u);
}

TEST_F(SoundEffectsTest, CloseFreesEverything) {
  loadGameSet();
  playSoundEffect(fx, 2, 1);
  EXPECT_EQ(openSoundDevice(fx, nullptr), STATUS_OK) << "already open";
  closeSoundDevice(fx);
  EXPECT_EQ(fx.device, nullptr);
  EXPECT_EQ(fx.soundCount, 0);
  for (int32_t n = 0; n < SOUND_EFFECT_SLOTS; ++n) {
    EXPECT_EQ(fx.buffers[n], nullptr);
    EXPECT_EQ(fx.sounds[n], nullptr);
  }
  EXPECT_EQ(fx.channels[1].effect, 0);
  // With the count back at 0, effect 2 is no longer below it, so this is an error rather than a
  // stop request.
  EXPECT_EQ(playSoundEffect(fx, 2, 1), STATUS_BAD_PARAMETER);
  // The device can be opened again afterwards.
  ASSERT_EQ(openSoundDevice(fx, nullptr), STATUS_OK);
  EXPECT_NE(fx.device, nullptr);
}

TEST_F(SoundEffectsTest, OpenFailsWithoutADevice) {
  headless::setSoundDeviceAvailable(false);
  // A separate object is needed, because the fixture's own is already open and opening that again
  // succeeds.
  SoundEffects other;
  EXPECT_EQ(openSoundDevice(other, nullptr), STATUS_FAILED);
  EXPECT_EQ(other.device, nullptr);
  headless::setSoundDeviceAvailable(true);
  EXPECT_EQ(openSoundDevice(other, nullptr), STATUS_OK);
  closeSoundDevice(other);
}

}  // namespace
}  // namespace zev
