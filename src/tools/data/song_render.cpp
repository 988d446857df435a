/*
 * Renders one tune of a song file to interleaved stereo frames without any sound output. The song
 * is loaded, attached to a fresh driver, opened and started, the tune's order position is
 * requested, and the block renderer then fills the vector one block after another. Each failure
 * fills message and frees what was made so far, the driver before the song attached to it.
 */
#include "tools/data/song_render.h"

#include <cmath>

#include "common/status.h"
#include "music/output/game_music.h"
#include "music/music_driver.h"
#include "platform/system.h"

namespace zev::data {

int32_t renderSongFile(const std::string& path, const RenderOptions& options,
                       std::vector<int16_t>& frames, std::string& message) {
  frames.clear();
  Song* song = nullptr;
  int32_t starts[SONG_START_COUNT];
  int32_t status = loadSongFile(path.c_str(), &song, starts);
  if (status != STATUS_OK) {
    message = "cannot load " + path;
    return status;
  }
  // The game keeps the starts of tunes 0 to 13; a missing one has no start.
  if (options.tune < 0 || options.tune >= SONG_START_COUNT || starts[options.tune] == 0) {
    // Counts the leading starts that are set, for the range named in the message.
    int32_t tunes = 0;
    while (tunes < SONG_START_COUNT && starts[tunes] != 0) ++tunes;
    message = path + " has no tune " + std::to_string(options.tune) + " (its tunes are 0 to " +
              std::to_string(tunes - 1) + ")";
    freeSong(song);
    return STATUS_NOT_FOUND;
  }
  // The engine alone, set up and started the way the game starts its music; the blocks come
  // straight from the block renderer in the order the output would play them.
  MusicDriver* driver = nullptr;
  status = createEngine(&driver, GAME_MUSIC_CHANNELS, GAME_MUSIC_BLOCK_FRAMES,
                        static_cast<uint32_t>(platform::calendarTime()));
  if (status != STATUS_OK) {
    message = "the music driver did not start";
    freeSong(song);
    return status;
  }
  song->ready = true;
  attachSong(*driver, song);
  setTuning(*driver, toFixed16(options.tuning));
  setTempoScale(*driver, toFixed16(options.tempo));
  setFadeStep(*driver, 0);
  status = openSong(*driver, 16, 1, GAME_MUSIC_RATE);
  if (status == STATUS_OK) status = beginPlaying(*driver);
  if (status != STATUS_OK) {
    message = "the driver did not open the song";
    destroyEngine(driver);
    freeSong(song);
    return status;
  }
  setUserVolume(*driver, AUDIBLE_VOLUME);
  if (options.mode >= 0) setRenderMode(*driver, static_cast<int16_t>(options.mode));
  requestOrder(*driver, starts[options.tune]);

  // Counts values, not frames: 10 s is 441,000 frames and so 882,000 values.
  const std::size_t wanted = static_cast<std::size_t>(std::llround(options.seconds * 44100.0)) * 2;
  const std::size_t blockValues = 2 * static_cast<std::size_t>(GAME_MUSIC_BLOCK_FRAMES);
  // Rounded up to whole blocks, because each call writes a full one; the surplus is cut off after
  // the loop.
  frames.resize((wanted + blockValues - 1) / blockValues * blockValues);
  for (std::size_t at = 0; at < frames.size(); at += blockValues)
    renderBlock(*driver, frames.data() + at, GAME_MUSIC_BLOCK_FRAMES);
  frames.resize(wanted);
  destroyEngine(driver);
  freeSong(song);
  return STATUS_OK;
}

}  // namespace zev::data
