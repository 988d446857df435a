#pragma once
// The music driver's interface to its host. The host owns a cell that holds the driver; its
// address is the handle. The single command entry takes four argument words and returns a signed
// result: a status or the value asked for. The words are pointer-sized because some commands
// carry objects (the sound device, the song) and some return addresses; numeric commands use the
// low 32 bits, and those that take a 16-bit value the low 16. The game itself calls the typed
// functions below, which are what the commands run. Both live in the output library
// (music/output/), which plays the music on a platform sound buffer.

#include <cstdint>

#include "music/music_driver.h"
#include "music/song.h"

namespace zev {

struct MusicArgs {
  intptr_t p0 = 0;
  intptr_t p1 = 0;
  intptr_t p2 = 0;
  intptr_t p3 = 0;
};

enum MusicCommandCode : uint32_t {
  MUSIC_CHECK = 0x0,
  MUSIC_INIT = 0x1,               // p0 window (ignored), p1 sound device or none, p2 channels, p3 block frames
  MUSIC_CLOSE = 0x2,
  MUSIC_RESET = 0x10,
  MUSIC_OPEN = 0x11,              // p0 bits, p1 stereo, p2 rate (16.16)
  MUSIC_START = 0x12,
  MUSIC_STOP = 0x14,
  MUSIC_IS_PLAYING = 0x1F,
  MUSIC_ATTACH = 0x101,           // p0 song
  MUSIC_DETACH = 0x102,
  MUSIC_PUMP = 0x1001,
  MUSIC_SET_VOLUME = 0x100001,
  MUSIC_GET_VOLUME = 0x100002,
  MUSIC_SET_FADE_STEP = 0x100021,
  MUSIC_GET_FADE_STEP = 0x100022,
  MUSIC_SET_CHANNEL_ENABLED = 0x200001,
  MUSIC_GET_CHANNEL_ENABLED = 0x200002,
  MUSIC_SET_TUNING = 0x300001,
  MUSIC_GET_TUNING = 0x300002,
  MUSIC_SET_TEMPO_SCALE = 0x300011,
  MUSIC_GET_TEMPO_SCALE = 0x300012,
  MUSIC_SET_HOST_VALUE = 0x400001,
  MUSIC_GET_HOST_VALUE = 0x400002,
  MUSIC_SET_RENDER_MODE = 0x400011,
  MUSIC_GET_RENDER_MODE = 0x400021,
  MUSIC_SECONDS_PLAYED = 0x1000001,
  MUSIC_TAKE_VOICES_PEAK = 0x1600001,
  MUSIC_VOICES_PEAK = 0x1600002,
  MUSIC_VOICES_IN_USE = 0x1600012,
  MUSIC_SET_HOST_VALUE_2 = 0x1700001,
  MUSIC_GET_HOST_VALUE_2 = 0x1700002,
  MUSIC_SET_CAPTURE = 0x1800001,
  MUSIC_GET_CAPTURE = 0x1800002,
  MUSIC_CAPTURE_BUFFER = 0x180000F,
  MUSIC_ORDER_POSITION = 0x2000012,
  MUSIC_REQUEST_ORDER = 0x2001001,
  MUSIC_VERSION = 0x10000001,
  MUSIC_NAME = 0x10001001,
  MUSIC_MAKER = 0x10001011,
};

constexpr int32_t MUSIC_DRIVER_VERSION = static_cast<int32_t>(0x8000000Bu);

intptr_t musicCommand(MusicDriver** handle, uint32_t code, const MusicArgs& args = {});

// The driver's functions behind the commands of the same names. Without a driver (none given)
// each does nothing and returns STATUS_BAD_PARAMETER, as the command does without one.

// Makes the driver in the host's cell on the host's sound device (none: a device of its own) for
// that many channels and blocks of blockFrames frames. 0, or the status of the engine's creation
// (STATUS_TOO_MANY_CHANNELS, STATUS_BAD_PARAMETER, STATUS_NO_MEMORY) or of the output
// (STATUS_NO_MEMORY).
int32_t musicInit(MusicDriver** handle, platform::SoundDevice* device, int32_t channels, int32_t blockFrames);
// Stops and frees the driver and empties the host's cell. 0.
int32_t musicClose(MusicDriver** handle);
// Stops and attaches the song (none detaches it). 0.
int32_t musicAttach(MusicDriver* driver, Song* song);
// Opens the attached song for output at bits (8 or 16), stereo and rate (16.16 Hz). 0,
// STATUS_NO_PLACE (no song), STATUS_SONG_NOT_READY (not ready), STATUS_BAD_PARAMETER, or
// STATUS_FAILED when the output cannot be made.
int32_t musicOpen(MusicDriver* driver, int32_t bits, int32_t stereo, uint32_t rate);
int32_t musicStart(MusicDriver* driver);  // 0, or STATUS_NOT_OPEN before an open
int32_t musicStop(MusicDriver* driver);
// Renders the blocks the output has played: how many were written.
int32_t musicPump(MusicDriver* driver);
int32_t musicSetVolume(MusicDriver* driver, int32_t volume);        // 0x10000 is unity
int32_t musicSetFadeStep(MusicDriver* driver, int32_t step);
int32_t musicSetTuning(MusicDriver* driver, int32_t tuning);        // 16.16 Hz
int32_t musicSetTempoScale(MusicDriver* driver, int32_t scale);     // 16.16 percent
int32_t musicRequestOrder(MusicDriver* driver, int32_t position);   // played from the next block
int32_t musicOrderPosition(const MusicDriver* driver);              // the order position playing

// Replaces the platform calls of a driver's output (before its first open), for the tests and
// the benchmarks (music/output/memory_ring.h).
void setMusicRingOps(MusicDriver& driver, const MusicRingOps* ops);

}  // namespace zev
