// The output stream on a ring in memory: priming, the pump's block counts, stop and start,
// reopening, both paths, and that the stream carries exactly what the block loop renders.
#include <gtest/gtest.h>

#include "music/music_driver.h"
#include "music_fixture.h"

namespace zev {
namespace {

using test::Event;
using test::SongBuilder;

// Plays a small song into a ring in memory and checks what the driver's commands leave there.
// play() loads, attaches, opens and, unless told not to, starts; then pump() fills blocks and
// playMemoryRing() moves the play position, so the ring advances only when a test says so. The
// checks read the pump's return, the ring's fields and the driver's song position. One block is
// 1024 frames of two 16-bit samples, 4096 bytes.
constexpr int32_t BLOCK_BYTES = 4096;

// The 441-sample saw loops end to end, 100 cycles a second at root pitch and 44100 Hz. Its values
// run from -26000 to 440 * 120 - 26000 = 26800, inside 16 bits.
SongBuilder loopingSong() {
  SongBuilder b;
  std::vector<int16_t> saw(441);
  for (int32_t i = 0; i < 441; ++i) saw[i] = static_cast<int16_t>(i * 120 - 26000);
  b.sample(0, saw, LOOP_FORWARD, 0, 441);
  b.instrument(0, 0);
  b.pattern(0, {{0, 0, 0x821, 0},
                {0, 0, 0x811, 0},
                {0, 0, 0xC01, 0},
                {0, 0, 0xA01, 3},
                {0, 0, 0x1302, 7},
                {2 * 256, 0, 0x1302, 100},
                {3 * 256, 0, 0x119, 1},
                {4 * 256, 0, 0, 0}});
  b.pattern(1, {{0, 0, 0x1301, 15360 + 300}, {256, 0, 0x119, 1}, {2 * 256, 0, 0, 0}});
  b.order({0, 1});
  return b;
}

// The two output paths keep their ring in different driver fields. Call this again after an open
// instead of holding the reference, since an open replaces the ring.
MemoryRing& ring(test::TestDriver& t) {
  return *memoryRingOf(t.d().outputPath == OutputPath::HostDevice ? t.d().streamBuffer
                                                                   : t.d().waveRing);
}

int32_t pump(test::TestDriver& t) { return static_cast<int32_t>(t.cmd(MUSIC_PUMP)); }

// The ring holds four blocks. The first pump returns 2 although three locks have been made by
// then, so its return is not the lock count. The second fills the fourth block, and then nothing
// fits until the play position leaves a block.
TEST(MusicOutput, StartPrimesThreeBlocksThenFillsBehindThePlayPosition) {
  test::TestDriver t;
  ASSERT_EQ(t.play(loopingSong()), STATUS_OK);
  EXPECT_EQ(pump(t), 2);
  EXPECT_EQ(ring(t).locks, 3);
  EXPECT_TRUE(ring(t).playing);
  EXPECT_TRUE(ring(t).looping);
  EXPECT_EQ(pump(t), 1);
  EXPECT_EQ(ring(t).locks, 4);
  EXPECT_EQ(pump(t), 0);
  EXPECT_EQ(pump(t), 0);
  playMemoryRing(ring(t), BLOCK_BYTES - 1, nullptr);
  EXPECT_EQ(pump(t), 0) << "the play position has not left block 0 yet";
  // 4095 + 1 = 4096 bytes played puts the position at the start of block 1, which frees block 0.
  playMemoryRing(ring(t), 1, nullptr);
  EXPECT_EQ(pump(t), 1);
  EXPECT_EQ(t.d().currentBlock, 0);
  EXPECT_EQ(pump(t), 0);
}

TEST(MusicOutput, StreamCarriesTheBlockLoopsOutput) {
  test::TestDriver streamed;
  ASSERT_EQ(streamed.play(loopingSong()), STATUS_OK);
  std::vector<uint8_t> heard;
  // The second pump of a round matters at the start, where it fills the fourth block. Draining one
  // block a round gives 40 * 4096 bytes, the size of 40 * 1024 rendered stereo frames.
  for (int32_t i = 0; i < 40; ++i) {
    if (pump(streamed) != 0) pump(streamed);
    playMemoryRing(ring(streamed), BLOCK_BYTES, &heard);
  }
  test::TestDriver direct;
  ASSERT_EQ(direct.play(loopingSong()), STATUS_OK);
  std::vector<int16_t> rendered = direct.render(40 * 1024);
  ASSERT_EQ(heard.size(), rendered.size() * 2);
  EXPECT_EQ(std::memcmp(heard.data(), rendered.data(), heard.size()), 0);
  // Two silent streams would also be equal, so at least one sample must be nonzero.
  bool sound = false;
  for (int16_t v : rendered) sound = sound || v != 0;
  EXPECT_TRUE(sound);
}

TEST(MusicOutput, StopAndStartResumesTheSongFromRingPositionZero) {
  test::TestDriver t;
  ASSERT_EQ(t.play(loopingSong()), STATUS_OK);
  // Each round plays 100 bytes more than a block, 20980 in all, so the stop comes at 20980 - 16384
  // = 4596 in the ring, off a block edge and away from zero.
  for (int32_t i = 0; i < 5; ++i) {
    pump(t);
    playMemoryRing(ring(t), BLOCK_BYTES + 100, nullptr);
  }
  t.cmd(MUSIC_STOP);
  EXPECT_FALSE(ring(t).playing);
  EXPECT_EQ(t.cmd(MUSIC_IS_PLAYING), 0);
  const int32_t tick = t.d().tickPosition;
  const int32_t order = t.d().orderPosition;
  EXPECT_EQ(pump(t), 0);
  ASSERT_EQ(t.cmd(MUSIC_START), STATUS_OK);
  // Start alone leaves the song position as it was; the tick moves on in the pump that renders the
  // next blocks.
  EXPECT_EQ(t.d().tickPosition, tick);
  EXPECT_EQ(t.d().orderPosition, order);
  EXPECT_EQ(pump(t), 2);
  EXPECT_EQ(ring(t).position, 0u);
  EXPECT_TRUE(ring(t).playing);
  EXPECT_GT(t.d().tickPosition, tick);
}

TEST(MusicOutput, OpenWhilePlayingStopsAndRestartsTheSong) {
  test::TestDriver t;
  ASSERT_EQ(t.play(loopingSong()), STATUS_OK);
  for (int32_t i = 0; i < 8; ++i) {
    pump(t);
    playMemoryRing(ring(t), BLOCK_BYTES, nullptr);
  }
  ASSERT_NE(t.d().tickPosition, 0);
  // Unlike a stop, an open takes the song back to its beginning. It also leaves it stopped, so the
  // pump has nothing to do until a start.
  ASSERT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_OK);
  EXPECT_EQ(t.cmd(MUSIC_IS_PLAYING), 0);
  EXPECT_EQ(t.d().orderPosition, 0);
  EXPECT_EQ(t.d().tickPosition, 0);
  EXPECT_EQ(t.d().channels[0].keyFlags, 0);
  EXPECT_EQ(pump(t), 0);
}

TEST(MusicOutput, StepTablesAreRebuiltOnlyForANewRate) {
  test::TestDriver t;
  ASSERT_EQ(t.play(loopingSong(), false), STATUS_OK);
  // Steps are 16.16 samples per output frame, so 0x10000 is one sample a frame. The 1 planted in
  // entry 0 below is a marker: a rebuild overwrites it, a kept table still shows it.
  uint32_t* table = t.song->samples.items[0]->stepTable;
  const uint32_t natural = table[0];
  ASSERT_EQ(natural, 0x10000u);
  table[0] = 1;
  ASSERT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_OK);
  EXPECT_EQ(table[0], 1u) << "same rate: tables kept";
  ASSERT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 22050u << 16), STATUS_OK);
  EXPECT_EQ(table[0], 0x20000u);
  EXPECT_EQ(ring(t).format.samplesPerSecond, 22050u);
  // The tuning command with the tuning in force rebuilds nothing.
  table[0] = 1;
  t.cmd(MUSIC_SET_TUNING, 440 * 65536);
  EXPECT_EQ(table[0], 1u);
  t.cmd(MUSIC_SET_TUNING, 444 * 65536);
  EXPECT_EQ(table[0], static_cast<uint32_t>(2.0 * 444.0 / 440.0 * 65536));
}

TEST(MusicOutput, StartAfterTheSongEndedPlaysItAgain) {
  SongBuilder b;
  b.pattern(0, {{0, 0, 0x401, 0x5000}, {1, 0, 0, 0}});
  b.order({0});
  test::TestDriver t;
  ASSERT_EQ(t.play(b), STATUS_OK);
  for (int32_t i = 0; i < 4; ++i) {
    pump(t);
    playMemoryRing(ring(t), BLOCK_BYTES, nullptr);
  }
  ASSERT_TRUE(t.d().ended);
  EXPECT_EQ(pump(t), 1) << "an ended song still streams silence";
  t.cmd(MUSIC_STOP);
  ASSERT_EQ(t.cmd(MUSIC_START), STATUS_OK);
  EXPECT_FALSE(t.d().ended);
  EXPECT_EQ(t.d().tickPosition, 0);
  EXPECT_EQ(pump(t), 2);
  EXPECT_EQ(t.d().songVolume, 0x5000);
}

TEST(MusicOutput, StreamFormatIsAlwaysSixteenBitStereo) {
  test::TestDriver t;
  ASSERT_EQ(t.play(loopingSong(), false), STATUS_OK);
  ASSERT_EQ(t.cmd(MUSIC_OPEN, 8, 0, 0xAC440000u), STATUS_OK);
  EXPECT_EQ(ring(t).format.bitsPerSample, 16);
  EXPECT_EQ(ring(t).format.channels, 2);
  EXPECT_EQ(ring(t).format.samplesPerSecond, 44100u);
  EXPECT_EQ(ring(t).bytes.size(), 4u * BLOCK_BYTES);
}

TEST(MusicOutput, OpenAndStartFailures) {
  test::TestDriver t;
  EXPECT_EQ(t.cmd(MUSIC_START), STATUS_NOT_OPEN);
  EXPECT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_NO_PLACE);
  Song* song = nullptr;
  ASSERT_EQ(test::loadBytes(loopingSong().bytes(), &song), STATUS_OK);
  // Handing the song to the fixture lets its destructor free it, also when an assertion leaves the
  // test early.
  t.song = song;
  t.cmd(MUSIC_ATTACH, reinterpret_cast<intptr_t>(song));
  EXPECT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_SONG_NOT_READY);
  song->ready = true;
  EXPECT_EQ(t.cmd(MUSIC_OPEN, 12, 1, 0xAC440000u), STATUS_BAD_PARAMETER);
  t.device.refuseNext = true;
  EXPECT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_FAILED);
  EXPECT_EQ(t.cmd(MUSIC_START), STATUS_NOT_OPEN) << "a failed open leaves the driver closed";
  EXPECT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_OK);
  EXPECT_EQ(t.cmd(MUSIC_START), STATUS_OK);
  t.cmd(MUSIC_DETACH);
  EXPECT_EQ(t.cmd(MUSIC_IS_PLAYING), 0);
  EXPECT_EQ(t.cmd(MUSIC_START), STATUS_NOT_OPEN);
}

TEST(MusicOutput, FailedLocksLoseTheirBlockSilently) {
  test::TestDriver t;
  ASSERT_EQ(t.play(loopingSong()), STATUS_OK);
  const int32_t before = t.d().blocksPlayed;
  // The ring exists from the open; refuse its locks before the first pump.
  ring(t).refuseLocks = true;
  // The pump returns 2 just as with working locks, but blocksPlayed stays put and the ring keeps
  // its zeros. The next pump again returns 1, as after a good start.
  EXPECT_EQ(pump(t), 2);
  EXPECT_EQ(t.d().blocksPlayed, before);
  for (uint8_t b : ring(t).bytes) ASSERT_EQ(b, 0);
  ring(t).refuseLocks = false;
  EXPECT_EQ(pump(t), 1);
  EXPECT_EQ(t.d().blocksPlayed, before + 1);
}

TEST(MusicOutput, DoubleBufferedPathWithoutAHostDevice) {
  test::TestDriver t(8, false);
  ASSERT_EQ(t.d().outputPath, OutputPath::OwnDevice);
  ASSERT_EQ(t.d().blockCount, 2);
  ASSERT_EQ(t.play(loopingSong()), STATUS_OK);
  EXPECT_EQ(ring(t).bytes.size(), 2u * BLOCK_BYTES);
  EXPECT_EQ(pump(t), 1) << "both blocks queued, the first one playing";
  EXPECT_TRUE(ring(t).playing);
  EXPECT_EQ(pump(t), 0);
  std::vector<uint8_t> heard;
  playMemoryRing(ring(t), BLOCK_BYTES, &heard);
  EXPECT_EQ(pump(t), 1) << "block 0 came back";
  EXPECT_EQ(pump(t), 0);
  // One block played frees one, so each pump fills just one. With the block taken above, heard
  // ends up with 21 blocks, matched below by 21 * 1024 rendered frames; nothing after the stop is
  // added to it.
  for (int32_t i = 0; i < 20; ++i) {
    playMemoryRing(ring(t), BLOCK_BYTES, &heard);
    EXPECT_EQ(pump(t), 1);
  }
  // A stop returns both blocks; the next start refills them at once.
  t.cmd(MUSIC_STOP);
  EXPECT_FALSE(ring(t).playing);
  t.cmd(MUSIC_START);
  EXPECT_EQ(pump(t), 1);
  EXPECT_TRUE(ring(t).playing);
  EXPECT_EQ(pump(t), 1);
  EXPECT_EQ(pump(t), 0);

  test::TestDriver direct;
  ASSERT_EQ(direct.play(loopingSong()), STATUS_OK);
  std::vector<int16_t> rendered = direct.render(21 * 1024);
  ASSERT_EQ(heard.size(), rendered.size() * 2);
  EXPECT_EQ(std::memcmp(heard.data(), rendered.data(), heard.size()), 0);
}

TEST(MusicOutput, CloseReleasesTheRing) {
  test::TestDriver t;
  ASSERT_EQ(t.play(loopingSong()), STATUS_OK);
  ASSERT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_OK);  // replaces the ring
  // The second open has put a new ring in place of the first, so a count of 1 shows that the first
  // was released.
  EXPECT_EQ(t.device.live, 1);
  t.cmd(MUSIC_CLOSE);
  EXPECT_EQ(t.device.live, 0);
}

}  // namespace
}  // namespace zev
