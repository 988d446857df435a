#pragma once
// What the rest of the game uses of the music: the driver's cell, the song and the tune starts,
// and the operations built on the driver's typed functions (music_command.h). The board holds
// one GameMusic. Implemented, with the driver's output, in music/output/.

#include <cstdint>

#include "music/output/music_command.h"
#include "music/song.h"

namespace zev::platform {
struct Window;
struct SoundDevice;
}  // namespace zev::platform

namespace zev {

constexpr char SONG_FILE_NAME[] = "zev.ixm";
constexpr int32_t GAME_MUSIC_CHANNELS = 256;
constexpr int32_t GAME_MUSIC_BLOCK_FRAMES = 1024;
constexpr uint32_t GAME_MUSIC_RATE = 0xAC440000u;  // 44100 Hz
constexpr int32_t DEFAULT_TUNING = 444;
constexpr int32_t DEFAULT_TEMPO = 100;
constexpr int32_t AUDIBLE_VOLUME = 0x6000;

struct GameMusic {
  MusicDriver* driverCell = nullptr;
  bool handleHeld = false;  // false once the handle is forgotten
  Song* song = nullptr;
  bool musicOpen = false;
  int32_t songStart[SONG_START_COUNT] = {};
  bool pausedPlaying = false;  // the music was playing when the game was paused
};

// The handle for commands, or none when the game has none (never initialised, or forgotten).
MusicDriver** musicHandle(GameMusic& music);

// Initialises the driver with 256 channels and blocks of 1024 frames on the host's sound device
// (or none for the driver's own stream). On success the music-open flag is set; on failure the
// handle is forgotten. Returns the status.
int32_t initMusic(GameMusic& music, platform::Window* window, platform::SoundDevice* device);
// Loads the song file into music.song and its tune starts into music.songStart.
int32_t loadSongFile(GameMusic& music, const char* name = SONG_FILE_NAME);
void setSongReady(Song* song);
// After a successful load: ready, attach, tuning and tempo (in Hz and percent), fade step 0,
// open at 16-bit stereo 44100 Hz, then start when musicOn, and the music volume on. On failure
// the song is detached and freed (the game goes on without music). Returns the status.
int32_t startGameMusic(GameMusic& music, int32_t tuning, int32_t tempo, bool musicOn);
// Renders the next block when the music is open; the frame calls it again when it is not 0.
int32_t pumpMusic(GameMusic& music);
void playSong(GameMusic& music, int32_t n);
int32_t isSongPlaying(GameMusic& music, int32_t n);
void setMusicAudible(GameMusic& music, int32_t flag);
// 0 stands for the defaults 444 Hz and 100 percent.
void setTuningAndTempo(GameMusic& music, int32_t tuning, int32_t tempo);
// Stops the music where it is while the game is paused, and plays it on from there afterwards
// (music that was not playing stays silent).
void pauseGameMusic(GameMusic& music, bool paused);
// At exit: stop, clear the music-open flag, free the song, close the driver.
void closeGameMusic(GameMusic& music);

}  // namespace zev
