#pragma once
// The driver's output stream: 16-bit stereo blocks kept ahead of the play position of a looping
// ring. With the host's sound device the ring has four blocks. Without one the driver opens a
// device of its own and streams through a double buffer: a ring of two blocks, where a block
// counts as returned once the play position has moved into the other one (the wave-out stream
// of systems that have such a device works the same way).

#include <cstdint>

#include "music/music_driver.h"
#include "platform/sound.h"

namespace zev {

constexpr int32_t STREAM_BLOCKS = 4;
constexpr int32_t WAVE_BLOCKS = 2;

// The platform calls the output makes, gathered so that a test can stand in for the sound device.
// PLATFORM_RING is the real one.
struct MusicRingOps {
  platform::SoundDevice* (*createDevice)();
  void (*releaseDevice)(platform::SoundDevice* device);
  int32_t (*setOutputFormat)(platform::SoundDevice* device, const platform::PcmFormat& format);
  int32_t (*createBuffer)(platform::SoundDevice* device, const platform::PcmFormat& format,
                          uint32_t bytes, platform::SoundBuffer** out);
  void (*releaseBuffer)(platform::SoundBuffer* buffer);
  int32_t (*lock)(platform::SoundBuffer* buffer, uint32_t offset, uint32_t bytes,
                  platform::SoundLock& out);
  int32_t (*unlock)(platform::SoundBuffer* buffer, const platform::SoundLock& lock);
  int32_t (*play)(platform::SoundBuffer* buffer, bool looping);
  int32_t (*stop)(platform::SoundBuffer* buffer);
  int32_t (*setPosition)(platform::SoundBuffer* buffer, uint32_t byteOffset);
  int32_t (*position)(platform::SoundBuffer* buffer, uint32_t& byteOffset);
  bool (*playing)(platform::SoundBuffer* buffer);
};

extern const MusicRingOps PLATFORM_RING;

// Output part of initialisation, after the engine's: picks the path and allocates the wave path's
// blocks. 0, or STATUS_NO_MEMORY.
int32_t initOutput(MusicDriver& driver, platform::SoundDevice* device);
// Stops and releases every buffer and device the output made.
void closeOutput(MusicDriver& driver);

// The stream buffer for the path, then the song from its start (beginOpen, finishOpen). 0, a
// status of beginOpen, or STATUS_FAILED when a buffer or device cannot be made.
int32_t openOutput(MusicDriver& driver, int32_t bits, int32_t stereo, uint32_t rate);
// 0; STATUS_NOT_OPEN when nothing is opened. A song that had ended is opened again from its start.
int32_t startPlayback(MusicDriver& driver);
void stopPlayback(MusicDriver& driver);
// Blocks written by this call: 1 for the priming after a start, plus 1 for the next block.
int32_t pumpOutput(MusicDriver& driver);

}  // namespace zev
