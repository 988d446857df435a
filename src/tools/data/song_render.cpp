#include "tools/data/song_render.h"

#include <cmath>
#include <cstring>

#include "common/endian.h"
#include "common/status.h"
#include "music/game_music.h"
#include "music/memory_ring.h"

namespace zev::data {

int32_t renderSongFile(const std::string& path, const RenderOptions& options,
                       std::vector<int16_t>& frames, std::string& message) {
  frames.clear();
  GameMusic music;
  int32_t status = initMusic(music, nullptr, memoryRingDevice());
  if (status != STATUS_OK) {
    message = "the music driver did not start";
    return status;
  }
  setMusicRingOps(*music.driverCell, &MEMORY_RING);
  status = loadSongFile(music, path.c_str());
  if (status != STATUS_OK) {
    message = "cannot load " + path;
    closeGameMusic(music);
    return status;
  }
  status = startGameMusic(music, options.tuning, options.tempo, true);
  if (status != STATUS_OK) {
    message = "the driver did not open the song";
    closeGameMusic(music);
    return status;
  }
  if (options.mode >= 0) {
    musicCommand(musicHandle(music), MUSIC_SET_RENDER_MODE, MusicArgs{options.mode});
  }
  playSong(music, options.tune);

  MemoryRing* ring = lastMemoryRing();
  const std::size_t wanted = static_cast<std::size_t>(std::llround(options.seconds * 44100.0)) * 2;
  const uint32_t blockBytes = GAME_MUSIC_BLOCK_FRAMES * 4;
  std::vector<uint8_t> heard;
  heard.reserve(wanted * 2 + blockBytes);
  while (ring != nullptr && heard.size() < wanted * 2) {
    // As the frame presentation does: once, and once more when the first call wrote something.
    if (pumpMusic(music) != 0) pumpMusic(music);
    if (playMemoryRing(*ring, blockBytes, &heard) == 0) break;
  }
  if (heard.size() < wanted * 2) {
    message = "the stream stopped";
    closeGameMusic(music);
    return STATUS_FAILED;
  }
  frames.resize(wanted);
  std::memcpy(frames.data(), heard.data(), wanted * 2);
  closeGameMusic(music);
  return STATUS_OK;
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& frames, uint32_t rate) {
  const uint32_t dataBytes = static_cast<uint32_t>(frames.size() * 2);
  std::vector<uint8_t> out(44 + dataBytes);
  uint8_t* p = out.data();
  std::memcpy(p, "RIFF", 4);
  writeLe32(p + 4, 36 + dataBytes);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  writeLe32(p + 16, 16);
  writeLe16(p + 20, 1);  // PCM
  writeLe16(p + 22, 2);
  writeLe32(p + 24, rate);
  writeLe32(p + 28, rate * 4);
  writeLe16(p + 32, 4);
  writeLe16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  writeLe32(p + 40, dataBytes);
  for (std::size_t i = 0; i < frames.size(); ++i) writeLe16(p + 44 + 2 * i, static_cast<uint16_t>(frames[i]));
  return out;
}

}  // namespace zev::data
