// The music through the headless sound backend, pumped once or twice a frame as the frame
// presentation does: the captured stream is the block loop's output, whatever the size of the
// chunks the backend mixes in.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "music/output/game_music.h"
#include "music_fixture.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_audio.h"
#include "platform/sound.h"

namespace zev {
namespace {

using test::SongBuilder;

SongBuilder tune() {
  SongBuilder b;
  std::vector<int16_t> saw(300);
  for (int32_t i = 0; i < 300; ++i) saw[i] = static_cast<int16_t>(i * 200 - 30000);
  b.sample(0, saw, LOOP_FORWARD, 0, 300);
  b.instrument(0, 0);
  std::vector<test::Event> events = {{0, 0, 0x211, 6}, {0, 0, 0x221, 125}, {0, 0, 0x401, 0x10000}};
  for (int32_t row = 0; row < 16; ++row) {
    const int32_t ch = row % 3;
    events.push_back({row * 256, ch, 0x821, 0});
    events.push_back({row * 256, ch, 0x1301, (55 + row * 2) * 256});
    events.push_back({row * 256, ch, 0x811, 0});
    events.push_back({row * 256, ch, 0xC01, 0x40000000});
    events.push_back({row * 256, ch, 0xA01, 3});
    events.push_back({row * 256 + 3, ch, 0xA11, 2});
  }
  events.push_back({16 * 256, 0, 0x111, 0});
  b.pattern(0, events);
  b.order({0});
  return b;
}

// Runs the game's music for `frames` frames at 60 per second with the backend mixing chunks of
// chunkFrames, and returns the captured WAV file.
std::vector<uint8_t> capture(int32_t chunkFrames, int32_t frames, const test::TempFolder& folder) {
  headless::reset();
  EXPECT_TRUE(headless::setAudioChunkFrames(chunkFrames));
  const std::string path = (folder.path / ("music_" + std::to_string(chunkFrames) + ".wav")).string();
  EXPECT_EQ(headless::startAudioCapture(path), 0);
  platform::SoundDevice* device = platform::createSoundDevice(nullptr);
  EXPECT_NE(device, nullptr);
  GameMusic music;
  EXPECT_EQ(initMusic(music, nullptr, device), STATUS_OK);
  const std::string song = folder.write("zev_" + std::to_string(chunkFrames) + ".ixm", tune().bytes());
  EXPECT_EQ(loadSongFile(music, song.c_str()), STATUS_OK);
  EXPECT_EQ(startGameMusic(music, DEFAULT_TUNING, DEFAULT_TEMPO, true), STATUS_OK);
  // The first pump starts the stream at time 0, on a chunk boundary whatever the chunk size;
  // from then on the blocks are written as the play position moves in steps of a chunk.
  for (int32_t frame = 0; frame < frames; ++frame) {
    if (pumpMusic(music) != 0) pumpMusic(music);
    headless::advanceTime(headless::COUNTS_PER_FRAME);
  }
  closeGameMusic(music);
  platform::releaseSoundDevice(device);
  EXPECT_EQ(headless::finishAudioCapture(), 0);
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HeadlessMusicStream, SameStreamAtEveryChunkSize) {
  test::TempFolder folder;
  const std::vector<uint8_t> small = capture(256, 300, folder);
  const std::vector<uint8_t> large = capture(1024, 300, folder);
  ASSERT_GT(small.size(), 44u + 4u * 44100u * 4u);
  // The capture holds whole chunks, so the two end at different frames.
  const std::size_t common = std::min(small.size(), large.size());
  ASSERT_GT(common, 44u + 4u * 44100u * 4u);
  EXPECT_TRUE(std::equal(small.begin() + 44, small.begin() + common, large.begin() + 44));

  // What was heard is what the block loop renders, from the first block on.
  test::TestDriver direct;
  ASSERT_EQ(direct.play(tune()), STATUS_OK);
  direct.cmd(MUSIC_SET_TUNING, DEFAULT_TUNING * 65536);
  direct.cmd(MUSIC_SET_VOLUME, AUDIBLE_VOLUME);
  direct.cmd(MUSIC_SET_FADE_STEP, 0);
  std::vector<int16_t> rendered = direct.render(4 * 44100);
  ASSERT_GE(common - 44, rendered.size() * 2);
  EXPECT_EQ(std::memcmp(small.data() + 44, rendered.data(), rendered.size() * 2), 0);
  int32_t peak = 0;
  for (int16_t v : rendered) peak = std::max<int32_t>(peak, std::abs(v));
  EXPECT_GT(peak, 1000);
  headless::reset();
}

}  // namespace
}  // namespace zev
