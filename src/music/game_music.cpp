/*
 * Turns the game's music operations into commands for the driver. They pass through one helper,
 * which hands over the address of the driver cell, or null once the handle is forgotten, and the
 * driver then answers STATUS_BAD_PARAMETER. The expected order is initialise, load a song, start
 * it, pump it from the frame, and close. The song is owned here but the driver holds a pointer to
 * it, so it is detached before it is freed.
 */
#include "music/game_music.h"

#include "common/status.h"

namespace zev {

namespace {

intptr_t command(GameMusic& music, uint32_t code, intptr_t p0 = 0, intptr_t p1 = 0,
                 intptr_t p2 = 0, intptr_t p3 = 0) {
  return musicCommand(musicHandle(music), code, MusicArgs{p0, p1, p2, p3});
}

// A tune number out of range falls back to tune 0.
int32_t tuneStart(const GameMusic& music, int32_t n) {
  if (n < 0 || n >= SONG_START_COUNT) n = 0;
  return music.songStart[n];
}

}  // namespace

MusicDriver** musicHandle(GameMusic& music) {
  return music.handleHeld ? &music.driverCell : nullptr;
}

int32_t initMusic(GameMusic& music, platform::Window* window, platform::SoundDevice* device) {
  // Must be set before the command, which would otherwise pass a null handle and fail.
  music.handleHeld = true;
  auto status = static_cast<int32_t>(command(music, MUSIC_INIT, reinterpret_cast<intptr_t>(window),
                                             reinterpret_cast<intptr_t>(device),
                                             GAME_MUSIC_CHANNELS, GAME_MUSIC_BLOCK_FRAMES));
  if (status == STATUS_OK) {
    music.musicOpen = true;
  } else {
    music.handleHeld = false;
  }
  return status;
}

int32_t loadSongFile(GameMusic& music, const char* name) {
  Song* song = nullptr;
  int32_t status = loadSongFile(name, &song, music.songStart);
  // A failed load leaves the song pointer unchanged.
  if (status == STATUS_OK) music.song = song;
  return status;
}

void setSongReady(Song* song) {
  if (song != nullptr) song->ready = true;
}

int32_t startGameMusic(GameMusic& music, int32_t tuning, int32_t tempo, bool musicOn) {
  setSongReady(music.song);
  command(music, MUSIC_ATTACH, reinterpret_cast<intptr_t>(music.song));
  // Tuning and tempo travel as 16.16 fixed point: 444 becomes 29097984.
  command(music, MUSIC_SET_TUNING, intptr_t{tuning} * 65536);
  command(music, MUSIC_SET_TEMPO_SCALE, intptr_t{tempo} * 65536);
  command(music, MUSIC_SET_FADE_STEP, 0);
  auto status = static_cast<int32_t>(command(music, MUSIC_OPEN, 16, 1, GAME_MUSIC_RATE, 0));
  if (status == STATUS_OK) {
    if (musicOn) status = static_cast<int32_t>(command(music, MUSIC_START));
    setMusicAudible(music, 1);
  }
  if (status != STATUS_OK) {
    // Nothing may keep playing a song that is about to be freed.
    command(music, MUSIC_DETACH);
    freeSong(music.song);
    music.song = nullptr;
  }
  return status;
}

int32_t pumpMusic(GameMusic& music) {
  // The 0 also ends the frame's repeated calls.
  if (!music.musicOpen) return 0;
  return static_cast<int32_t>(command(music, MUSIC_PUMP));
}

void playSong(GameMusic& music, int32_t n) { command(music, MUSIC_REQUEST_ORDER, tuneStart(music, n)); }

int32_t isSongPlaying(GameMusic& music, int32_t n) {
  return command(music, MUSIC_ORDER_POSITION) == tuneStart(music, n) ? 1 : 0;
}

void setMusicAudible(GameMusic& music, int32_t flag) {
  command(music, MUSIC_SET_VOLUME, flag != 0 ? AUDIBLE_VOLUME : 0);
}

void setTuningAndTempo(GameMusic& music, int32_t tuning, int32_t tempo) {
  if (tuning == 0) tuning = DEFAULT_TUNING;
  if (tempo == 0) tempo = DEFAULT_TEMPO;
  command(music, MUSIC_SET_TUNING, intptr_t{tuning} * 65536);
  command(music, MUSIC_SET_TEMPO_SCALE, intptr_t{tempo} * 65536);
}

void closeGameMusic(GameMusic& music) {
  command(music, MUSIC_STOP);
  music.musicOpen = false;
  if (music.song != nullptr) {
    command(music, MUSIC_DETACH);
    freeSong(music.song);
    music.song = nullptr;
  }
  if (music.handleHeld) command(music, MUSIC_CLOSE);
  // Cleared only after the close command, which still needs the handle. A second call then finds
  // no song and no handle to release.
  music.handleHeld = false;
}

}  // namespace zev
