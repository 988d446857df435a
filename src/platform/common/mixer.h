#pragma once
// The software mixer behind every sound device: it holds the live sound buffers, resamples each
// playing one to the output rate with linear interpolation and sums them with saturation into
// 16-bit stereo. The backends only decide when a chunk is mixed (an audio callback, or virtual
// time) and guard these calls accordingly; the mixer itself has no thread of its own.
//
// Output does not depend on how the stream is cut into chunks: every buffer carries its play
// position and the fraction between two source frames from one call to the next.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound.h"

namespace zev::platform {

constexpr uint32_t MIX_RATE = 44100;
constexpr uint32_t MIX_CHANNELS = 2;
constexpr uint32_t MAX_SOUND_BUFFER_BYTES = 256u << 20;
constexpr uint32_t MIN_BUFFER_RATE = 100;
constexpr uint32_t MAX_BUFFER_RATE = 384000;

struct Mixer;

// The buffer handle of sound.h; the same record in both backends.
struct SoundBuffer {
  Mixer* mixer = nullptr;
  SoundDevice* device = nullptr;
  PcmFormat format = {};
  uint32_t frameBytes = 0;
  uint32_t frames = 0;
  std::vector<uint8_t> data;
  // A lock hands out a copy that becomes audible at the unlock, so a writer never races the
  // mixer over the bytes it is reading.
  std::vector<uint8_t> lockCopy;
  bool locked = false;
  uint32_t lockOffset = 0;
  uint32_t lockBytes = 0;
  uint64_t step = 0;       // source frames per output frame, 32.32 fixed point
  uint32_t position = 0;   // next source frame
  uint32_t fraction = 0;   // how far past position the next output frame lies, 0.32
  bool playing = false;
  bool looping = false;
};

struct Mixer {
  std::vector<std::unique_ptr<SoundBuffer>> buffers;  // in creation order
  std::vector<int32_t> sums;                          // scratch: one chunk of stereo sums
  // Scratch of the AVX2 mixing: the mono buffers' sums of a chunk, as 32-bit values or (8-bit
  // buffers) raw samples, in frame order or in the order half-rate buffers leave them, and how
  // many 8-bit buffers' runs begin or end at each frame.
  std::vector<int32_t> mono, monoHalf, raw, rawHalf, rawRuns;
  bool avx2 = true;  // where the processor has it; off, the SSE2 code mixes (the tests check both)
};

int32_t mixerCreateBuffer(Mixer& mixer, SoundDevice* device, const PcmFormat& format, uint32_t bytes,
                          SoundBuffer** out);
void mixerReleaseBuffer(Mixer& mixer, SoundBuffer* buffer);
void mixerReleaseAll(Mixer& mixer);

int32_t mixerLock(SoundBuffer& buffer, uint32_t offset, uint32_t bytes, SoundLock& out);
int32_t mixerUnlock(SoundBuffer& buffer, const SoundLock& lock);
int32_t mixerPlay(SoundBuffer& buffer, bool looping);
void mixerStop(SoundBuffer& buffer);
int32_t mixerSetPosition(SoundBuffer& buffer, uint32_t byteOffset);
uint32_t mixerPosition(const SoundBuffer& buffer);

// Mixes the next frames of every playing buffer into out (frames * 2 samples, left then right)
// and moves their positions on.
void mixerMix(Mixer& mixer, int16_t* out, uint32_t frames);

// --- hooks each backend provides for the buffer calls of sound.h (sound_buffers.cpp) ---
Mixer& backendDeviceMixer(SoundDevice& device);
// Around every call on a device's buffers: a backend that mixes in a thread of its own locks it
// out, one that mixes as time passes first mixes what is due.
void backendBeginSoundCall(SoundDevice* device);
void backendEndSoundCall(SoundDevice* device);

}  // namespace zev::platform
