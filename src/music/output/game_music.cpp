/*
 * Holds the game's one music driver cell and loaded song, and turns tune numbers, whole Hz and
 * percent into the driver's order positions and 16.16 values. initMusic comes first, then
 * loadSongFile, then startGameMusic; after that pumpMusic keeps the stream fed. handleHeld decides
 * whether calls get a driver at all, while musicOpen gates pumping and pausing.
 */
#include "music/output/game_music.h"

#include "common/status.h"

namespace zev {

namespace {

// The driver for the game's calls: none once the handle is forgotten.
MusicDriver* driverOf(GameMusic& music) { return music.handleHeld ? music.driverCell : nullptr; }

// A number outside the table falls back to tune 0, so playSong and isSongPlaying agree on what a
// bad number means.
int32_t tuneStart(const GameMusic& music, int32_t n) {
  if (n < 0 || n >= SONG_START_COUNT) n = 0;
  return music.songStart[n];
}

}  // namespace

MusicDriver** musicHandle(GameMusic& music) {
  return music.handleHeld ? &music.driverCell : nullptr;
}

int32_t initMusic(GameMusic& music, platform::Window*, platform::SoundDevice* device) {
  music.handleHeld = true;
  int32_t status = musicInit(&music.driverCell, device, GAME_MUSIC_CHANNELS, GAME_MUSIC_BLOCK_FRAMES);
  if (status == STATUS_OK) {
    music.musicOpen = true;
  } else {
    music.handleHeld = false;
  }
  return status;
}

int32_t loadSongFile(GameMusic& music, const char* name) {
  Song* song = nullptr;
  // The loader is handed songStart itself, whereas music.song is replaced only on success.
  int32_t status = loadSongFile(name, &song, music.songStart);
  if (status == STATUS_OK) music.song = song;
  return status;
}

void setSongReady(Song* song) {
  if (song != nullptr) song->ready = true;
}

int32_t startGameMusic(GameMusic& music, int32_t tuning, int32_t tempo, bool musicOn) {
  setSongReady(music.song);
  MusicDriver* driver = driverOf(music);
  // Attaching leaves nothing opened, and opening refuses a song not marked ready, so the order is
  // ready, attach, open, start.
  musicAttach(driver, music.song);
  musicSetTuning(driver, toFixed16(tuning));
  musicSetTempoScale(driver, toFixed16(tempo));
  musicSetFadeStep(driver, 0);
  int32_t status = musicOpen(driver, 16, 1, GAME_MUSIC_RATE);
  if (status == STATUS_OK) {
    // With musicOn false the song is opened but not started, and the status stays that of the
    // open.
    if (musicOn) status = musicStart(driver);
    setMusicAudible(music, 1);
  }
  if (status != STATUS_OK) {
    // Nothing may keep playing a song that is about to be freed.
    musicAttach(driver, nullptr);
    freeSong(music.song);
    music.song = nullptr;
  }
  return status;
}

int32_t pumpMusic(GameMusic& music) {
  if (!music.musicOpen) return 0;
  return musicPump(driverOf(music));
}

void playSong(GameMusic& music, int32_t n) { musicRequestOrder(driverOf(music), tuneStart(music, n)); }

int32_t isSongPlaying(GameMusic& music, int32_t n) {
  return musicOrderPosition(driverOf(music)) == tuneStart(music, n) ? 1 : 0;
}

void setMusicAudible(GameMusic& music, int32_t flag) {
  // 0x6000 against a unity of 0x10000 is 0.375 of full level.
  musicSetVolume(driverOf(music), flag != 0 ? AUDIBLE_VOLUME : 0);
}

void setTuningAndTempo(GameMusic& music, int32_t tuning, int32_t tempo) {
  if (tuning == 0) tuning = DEFAULT_TUNING;
  if (tempo == 0) tempo = DEFAULT_TEMPO;
  musicSetTuning(driverOf(music), toFixed16(tuning));
  musicSetTempoScale(driverOf(music), toFixed16(tempo));
}

void pauseGameMusic(GameMusic& music, bool paused) {
  MusicDriver* driver = driverOf(music);
  if (!driver || !music.musicOpen) return;
  if (paused) {
    music.pausedPlaying = driver->playing != 0;
    if (music.pausedPlaying) musicStop(driver);
  } else if (music.pausedPlaying) {
    musicStart(driver);
    music.pausedPlaying = false;
  }
}

void closeGameMusic(GameMusic& music) {
  MusicDriver* driver = driverOf(music);
  musicStop(driver);
  music.musicOpen = false;
  if (music.song != nullptr) {
    musicAttach(driver, nullptr);
    freeSong(music.song);
    music.song = nullptr;
  }
  // musicClose needs the cell, so handleHeld is cleared only afterwards; from then on driverOf
  // gives no driver.
  if (music.handleHeld) musicClose(&music.driverCell);
  music.handleHeld = false;
}

}  // namespace zev
