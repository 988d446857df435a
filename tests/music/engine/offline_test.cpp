// The music engine on its own, as zevdata renders with it: this program links the engine library
// and nothing of the output or the platform, so it only builds while the synthesizer, sequencer
// and loader make no platform call.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/status.h"
#include "music/music_driver.h"
#include "music/music_fixture.h"

namespace zev {
namespace {

constexpr int32_t FAR = 64 << 8;  // a row far past the block

bool silent(const std::vector<int16_t>& block) {
  return std::all_of(block.begin(), block.end(), [](int16_t v) { return v == 0; });
}

TEST(OfflineEngine, PlaysAnOpenedSongOnceStartedAndMakesNoOutput) {
  test::SongBuilder b;
  b.sample(0, std::vector<int16_t>(200, 8000), LOOP_FORWARD, 0, 200);
  b.instrument(0, 0);
  b.pattern(0, {{0, 0, 0x821, 0}, {0, 0, 0x811, 0}, {0, 0, 0xA01, KEY_SOUNDING | KEY_HELD}, {FAR, 0, 0, 0}});
  b.order({0});
  Song* song = nullptr;
  ASSERT_EQ(test::loadBytes(b.bytes(), &song), STATUS_OK);
  song->ready = true;

  MusicDriver* driver = nullptr;
  ASSERT_EQ(createEngine(&driver, 8, 1024, 1), STATUS_OK);
  attachSong(*driver, song);
  setTuning(*driver, 440 << 16);
  setTempoScale(*driver, 100 << 16);
  setUserVolume(*driver, 0x10000);
  EXPECT_EQ(beginPlaying(*driver), STATUS_NOT_OPEN);
  ASSERT_EQ(openSong(*driver, 16, 1, 0xAC440000u), STATUS_OK);

  std::vector<int16_t> block(2048);
  renderBlock(*driver, block.data(), 1024);
  EXPECT_TRUE(silent(block)) << "an opened song waits for its start";
  ASSERT_EQ(beginPlaying(*driver), STATUS_OK);
  renderBlock(*driver, block.data(), 1024);
  EXPECT_FALSE(silent(block));
  EXPECT_EQ(driver->ring, nullptr);
  EXPECT_EQ(driver->streamBuffer, nullptr);

  destroyEngine(driver);
  freeSong(song);
}

TEST(OfflineEngine, RefusesWhatCannotBeOpened) {
  MusicDriver* driver = nullptr;
  EXPECT_EQ(createEngine(&driver, MAX_CHANNELS + 1, 1024, 1), STATUS_TOO_MANY_CHANNELS);
  EXPECT_EQ(createEngine(&driver, 8, 1000, 1), STATUS_BAD_PARAMETER);
  EXPECT_EQ(driver, nullptr);
  ASSERT_EQ(createEngine(&driver, 8, 1024, 1), STATUS_OK);
  EXPECT_EQ(openSong(*driver, 16, 1, 0xAC440000u), STATUS_NO_PLACE);
  destroyEngine(driver);
}

}  // namespace
}  // namespace zev
