// The song loader on arbitrary bytes; a song that loads is then played for a few blocks from
// each of its tune starts, so that whatever its events ask of the sequencer and the renderers
// is exercised too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/music_driver.h"
#include "music/song.h"

namespace {

constexpr int32_t CHANNELS = 16;
constexpr int32_t FRAMES = 1024;

zev::MusicTables* tables() {
  static zev::MusicTables* shared = zev::createMusicTables();
  return shared;
}

void play(zev::Song& song, const int32_t* starts, std::size_t size) {
  std::vector<zev::SynthChannel> channels(CHANNELS);
  std::vector<int32_t> mix(2 * FRAMES);
  std::vector<int16_t> capture(2 * FRAMES), out(2 * FRAMES);
  zev::MusicDriver d{};
  d.channelCount = CHANNELS;
  d.channels = channels.data();
  d.tables = tables();
  d.mixBuffer = mix.data();
  d.captureBuffer = capture.data();
  d.blockFrames = FRAMES;
  d.renderMode = static_cast<int16_t>(size % 8);
  d.randomSeed = static_cast<uint32_t>(size);
  d.randomIncrement = 0x2021;
  d.tuning = 444 << 16;
  d.tempoScale = 100 << 16;
  d.outputRate = 0xAC440000u;
  d.userVolume = 0x10000;
  d.song = &song;
  song.ready = true;
  d.requestedOrder = -1;
  selectRenderers(d);
  zev::startSong(d);
  zev::updateRates(d);
  zev::buildStepTables(d);
  for (zev::SynthChannel& c : channels) {
    c.enabled = 1;
    zev::resetChannel(d, c);
  }
  d.playing = 1;
  for (int32_t block = 0; block < 16; ++block) {
    if (block % 4 == 3) d.requestedOrder = starts[(block / 4) % zev::SONG_START_COUNT];
    zev::renderBlock(d, out.data(), FRAMES);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zev::Song* song = nullptr;
  int32_t starts[zev::SONG_START_COUNT];
  if (zev::loadSongBytes(std::span<const uint8_t>(data, size), &song, starts) == 0) {
    play(*song, starts, size);
    zev::freeSong(song);
  }
  return 0;
}
