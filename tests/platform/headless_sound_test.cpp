/*
 * Drives the sound interface on the headless platform, where the tests move a virtual clock by
 * hand and check what has been mixed. Mixing advances in whole chunks of frames, so play
 * positions, the end of a one-shot buffer and the length of a capture all follow chunk boundaries.
 * A capture is started first, buffers are then played while time moves on, and the WAV file is
 * read back once the capture is finished. The headless state is shared by the whole process, so
 * the fixture resets it before each test.
 */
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
#include "platform/headless/headless_audio.h"
#include "platform/sound.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using namespace zev::platform;

// Clock counts in one output frame. It lets the tests give moments as frame numbers, which runTo
// turns into counts.
constexpr int64_t AUDIO_FRAME = headless::COUNTS_PER_AUDIO_FRAME;

class HeadlessSound : public testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    headless::setAudioChunkFrames(headless::DEFAULT_AUDIO_CHUNK_FRAMES);
    // The test's name is part of the path, so different tests do not share a folder. Leftovers of
    // an interrupted run are removed before the folder is made.
    folder = fs::temp_directory_path() /
             ("zev_headless_sound_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    // A test that stopped at a failed ASSERT can leave its capture running. It is finished before
    // the folder it writes into is removed.
    if (headless::audioCaptureRunning()) headless::finishAudioCapture();
    fs::remove_all(folder);
  }

  // Runs virtual time on to the given audio frame.
  static void runTo(int64_t frame) { headless::advanceTime(frame * AUDIO_FRAME - headless::now()); }

  // A file that cannot be opened gives an empty vector, which the callers' size checks then
  // report.
  static std::vector<uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Makes a buffer of the given number of frames and fills it with a byte pattern that depends on
  // the seed. The i >> 5 term shifts the pattern every 32 bytes; without it, seed 5 would repeat i
  // * 8 every 32 bytes and a misplaced copy could go unnoticed. Locking with offset 0 and length 0
  // gives the whole buffer.
  static SoundBuffer* toneBuffer(SoundDevice* device, PcmFormat format, uint32_t frames, int seed) {
    SoundBuffer* b = nullptr;
    uint32_t bytes = frames * format.channels * format.bitsPerSample / 8;
    EXPECT_EQ(createSoundBuffer(device, format, bytes, &b), STATUS_OK);
    SoundLock lock;
    EXPECT_EQ(lockSoundBuffer(b, 0, 0, lock), STATUS_OK);
    for (uint32_t i = 0; i < lock.bytes1; ++i) lock.part1[i] = static_cast<uint8_t>(i * (seed + 3) + (i >> 5) * seed);
    EXPECT_EQ(unlockSoundBuffer(b, lock), STATUS_OK);
    return b;
  }

  fs::path folder;
};

TEST_F(HeadlessSound, PlayPositionMovesInChunkSteps) {
  for (int32_t chunk : {1024, 256, 100}) {
    SCOPED_TRACE(chunk);
    headless::reset();
    ASSERT_TRUE(headless::setAudioChunkFrames(chunk));
    SoundDevice* device = createSoundDevice(nullptr);
    ASSERT_NE(device, nullptr);
    SoundBuffer* ring = nullptr;
    ASSERT_EQ(createSoundBuffer(device, {2, 16, 44100}, 16384, &ring), STATUS_OK);
    ASSERT_EQ(playSoundBuffer(ring, true), STATUS_OK);
    // Starts at a value no expected position has, so a call that leaves it untouched is noticed.
    uint32_t position = 1;
    for (int64_t frame : {int64_t{1}, int64_t{chunk} - 1, int64_t{chunk}, int64_t{chunk} + 1, int64_t{3 * chunk} + 5}) {
      runTo(frame);
      ASSERT_EQ(soundBufferPosition(ring, position), STATUS_OK);
      // Rounds down to the last whole chunk. With chunks of 256, frame 773 gives 768 mixed frames
      // and byte position 3072, at four bytes a frame.
      int64_t mixed = frame / chunk * chunk;
      EXPECT_EQ(position, static_cast<uint32_t>(mixed % 4096 * 4)) << "at frame " << frame;
      EXPECT_EQ(headless::mixedAudioFrames(), mixed);
    }
    releaseSoundDevice(device);
  }
}

TEST_F(HeadlessSound, OneShotEndsAfterVirtualTimeCoversIt) {
  SoundDevice* device = createSoundDevice(nullptr);
  ASSERT_NE(device, nullptr);
  SoundBuffer* b = toneBuffer(device, {1, 8, 22050}, 1000, 1);  // 2000 output frames
  ASSERT_EQ(playSoundBuffer(b, false), STATUS_OK);
  // The sound ends at output frame 2000, inside the second chunk. That chunk is mixed when time
  // reaches 2048, so the buffer still counts as playing at 2047.
  runTo(1024);
  EXPECT_TRUE(soundBufferPlaying(b));
  runTo(2047);
  EXPECT_TRUE(soundBufferPlaying(b)) << "the second chunk is not due yet";
  runTo(2048);
  EXPECT_FALSE(soundBufferPlaying(b));
  releaseSoundDevice(device);
}

TEST_F(HeadlessSound, DevicesSumIntoOneStreamAndCanBeUnavailable) {
  fs::path out = folder / "two.wav";
  ASSERT_EQ(headless::startAudioCapture(out.string()), 0);
  SoundDevice* first = createSoundDevice(nullptr);
  SoundDevice* second = createSoundDevice(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Loops 32 equal samples, so the device adds a constant level to the stream. The two levels sum
  // to 35000, above the 16-bit maximum of 32767.
  auto constant = [](SoundDevice* d, int16_t value) {
    SoundBuffer* b = nullptr;
    EXPECT_EQ(createSoundBuffer(d, {1, 16, 44100}, 64, &b), STATUS_OK);
    SoundLock lock;
    lockSoundBuffer(b, 0, 0, lock);
    for (uint32_t i = 0; i < lock.bytes1; i += 2) std::memcpy(lock.part1 + i, &value, 2);
    unlockSoundBuffer(b, lock);
    playSoundBuffer(b, true);
  };
  constant(first, 20000);
  constant(second, 15000);
  runTo(1024);
  // Releasing one device in the middle of the capture must leave the other sounding: from frame
  // 1024 on, the stream holds 15000 alone.
  releaseSoundDevice(first);
  runTo(2048);
  releaseSoundDevice(second);
  ASSERT_EQ(headless::finishAudioCapture(), 0);
  std::vector<uint8_t> wav = readFile(out);
  ASSERT_EQ(wav.size(), 44u + 2048 * 4);
  EXPECT_EQ(static_cast<int16_t>(readLe16(wav.data() + 44)), 32767) << "the sum saturates";
  EXPECT_EQ(static_cast<int16_t>(readLe16(wav.data() + 44 + 1024 * 4)), 15000);

  headless::setSoundDeviceAvailable(false);
  EXPECT_EQ(createSoundDevice(nullptr), nullptr);
  headless::reset();
  SoundDevice* again = createSoundDevice(nullptr);
  EXPECT_NE(again, nullptr) << "a reset brings the sound back";
  SoundBuffer* b = nullptr;
  EXPECT_EQ(createSoundBuffer(nullptr, {1, 16, 44100}, 64, &b), STATUS_NOT_OPEN);
  releaseSoundDevice(again);
}

TEST_F(HeadlessSound, ChunkSizeRange) {
  const struct {
    int32_t frames;
    bool ok;
  } cases[] = {{0, false}, {-5, false}, {headless::MAX_AUDIO_CHUNK_FRAMES + 1, false},
               {1, true},  {441, true}, {headless::MAX_AUDIO_CHUNK_FRAMES, true}};
  for (const auto& k : cases) {
    // A known valid size is set before each case, so a refused value can be seen to leave the
    // setting as it was.
    headless::setAudioChunkFrames(777);
    SCOPED_TRACE(k.frames);
    EXPECT_EQ(headless::setAudioChunkFrames(k.frames), k.ok) << k.frames;
    EXPECT_EQ(headless::audioChunkFrames(), k.ok ? k.frames : 777);
  }
  headless::reset();
  EXPECT_EQ(headless::audioChunkFrames(), headless::DEFAULT_AUDIO_CHUNK_FRAMES);
}

// The same buffer activity at the same moments (on the grid of both chunk sizes) gives the same
// stream, byte for byte.
TEST_F(HeadlessSound, CapturedStreamIsTheSameAtTwoChunkSizes) {
  auto capture = [&](int32_t chunk, const fs::path& out) {
    headless::reset();
    // Must follow the reset, which restores the default chunk size. The reset also takes the clock
    // back to zero, so the frame numbers below mean the same moments in both captures.
    headless::setAudioChunkFrames(chunk);
    EXPECT_EQ(headless::startAudioCapture(out.string()), 0);
    runTo(2048);  // silence before the device exists is part of the stream
    SoundDevice* device = createSoundDevice(nullptr);
    SoundBuffer* shot = toneBuffer(device, {1, 16, 22050}, 3000, 1);
    SoundBuffer* boom = toneBuffer(device, {2, 8, 11025}, 2500, 2);
    SoundBuffer* ring = toneBuffer(device, {2, 16, 44100}, 4096, 3);
    // At 48000 Hz, 1777 frames last about 1632.6 output frames, so this loop wraps between output
    // frames and off both chunk grids. The fractional position has to carry over from chunk to
    // chunk for the two streams to match.
    SoundBuffer* odd = toneBuffer(device, {1, 16, 48000}, 1777, 4);
    playSoundBuffer(ring, true);
    runTo(4096);
    playSoundBuffer(shot, false);
    playSoundBuffer(odd, true);
    runTo(6144);
    playSoundBuffer(boom, false);
    // By now 2048 output frames, or 1024 of the buffer's own, have played. From the start again,
    // its 6000 output frames end at 12144.
    setSoundBufferPosition(shot, 0);  // restart while sounding
    runTo(9216);
    stopSoundBuffer(ring);
    stopSoundBuffer(odd);
    runTo(12288);
    playSoundBuffer(ring, true);
    runTo(20480);
    releaseSoundDevice(device);
    // The stream goes on in silence after the device is gone, adding 1024 frames.
    runTo(21504);
    EXPECT_EQ(headless::capturedFrames(), 21504);
    EXPECT_EQ(headless::finishAudioCapture(), 0);
  };
  capture(1024, folder / "a.wav");
  capture(256, folder / "b.wav");
  std::vector<uint8_t> a = readFile(folder / "a.wav");
  std::vector<uint8_t> b = readFile(folder / "b.wav");
  // The sample checks below index into this data, so a short file has to stop the test here.
  ASSERT_EQ(a.size(), 44u + 21504 * 4);
  EXPECT_TRUE(a == b);
  // Not trivially equal: the stream has sound in it, and silence where it should.
  auto sampleAt = [&](int64_t frame) { return static_cast<int16_t>(readLe16(a.data() + 44 + frame * 4)); };
  int nonZero = 0;
  for (int64_t f = 2048; f < 20480; ++f) nonZero += sampleAt(f) != 0;
  EXPECT_GT(nonZero, 10000);
  for (int64_t f = 0; f < 2048; ++f) ASSERT_EQ(sampleAt(f), 0);
  for (int64_t f = 20480; f < 21504; ++f) ASSERT_EQ(sampleAt(f), 0);
}

TEST_F(HeadlessSound, CaptureIsACompleteWavFileOnlyOnceFinished) {
  fs::path out = folder / "stream.wav";
  EXPECT_EQ(headless::finishAudioCapture(), STATUS_NOT_OPEN);
  ASSERT_EQ(headless::startAudioCapture(out.string()), 0);
  SoundDevice* device = createSoundDevice(nullptr);
  SoundBuffer* b = toneBuffer(device, {2, 16, 44100}, 1000, 5);
  playSoundBuffer(b, true);
  headless::advanceTime(headless::COUNTS_PER_SECOND / 10);  // 4410 frames: four whole chunks
  // The target path stays absent while the capture runs, so a file found there has its final sizes
  // in the header.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(headless::capturedFrames(), 4096);
  // Finishing while the device still exists works too; the two-device test releases its devices
  // first.
  ASSERT_EQ(headless::finishAudioCapture(), 0);
  releaseSoundDevice(device);
  std::vector<uint8_t> wav = readFile(out);
  ASSERT_EQ(wav.size(), 44u + 4096 * 4);
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  // The RIFF size leaves out the first eight bytes: 44 + 16384 - 8 = 16420.
  EXPECT_EQ(readLe32(wav.data() + 4), wav.size() - 8);
  EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(readLe16(wav.data() + 20), 1);
  EXPECT_EQ(readLe16(wav.data() + 22), 2);
  EXPECT_EQ(readLe32(wav.data() + 24), 44100u);
  EXPECT_EQ(readLe16(wav.data() + 34), 16);
  EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
  EXPECT_EQ(readLe32(wav.data() + 40), 4096u * 4);
  // The looping buffer appears sample for sample (16-bit stereo at the output rate is a copy).
  for (std::size_t i = 0; i < 4096 * 4; ++i) {
    // The 1000 stereo frames take 4000 bytes, so the loop wraps there. Byte 4100 is source byte
    // 100: 100 * 8 + 3 * 5 = 815, stored as 47.
    std::size_t source = i % 4000;
    ASSERT_EQ(wav[44 + i], static_cast<uint8_t>(source * 8 + (source >> 5) * 5)) << i;
  }
  // Nothing but the finished file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(HeadlessSound, CaptureIntoAMissingFolderFails) {
  // The capture does not create missing folders. After the failed start none is running, so
  // TearDown has nothing to finish.
  EXPECT_NE(headless::startAudioCapture((folder / "no" / "such.wav").string()), 0);
  EXPECT_FALSE(headless::audioCaptureRunning());
}

}  // namespace
}  // namespace zev
