#pragma once
// Sound device with secondary buffers in any PCM format, played by one mixer (44100 Hz stereo,
// linear interpolation) that both backends share. Buffers are rings: a lock may come back in two
// parts when it wraps past the end.

#include <cstdint>

namespace zev::platform {

struct Window;
struct SoundDevice;
struct SoundBuffer;

struct PcmFormat {
  uint16_t channels;        // 1 or 2
  uint16_t bitsPerSample;   // 8 (unsigned) or 16 (signed, host order)
  uint32_t samplesPerSecond;
};

struct SoundLock {
  uint8_t* part1;
  uint32_t bytes1;
  uint8_t* part2;  // none unless the lock wraps
  uint32_t bytes2;
};

SoundDevice* createSoundDevice(Window* window);  // none when no device can be opened
// Stops and releases every buffer still alive, then the device.
void releaseSoundDevice(SoundDevice* device);
// The format the device mixes to; kept for the music output's primary-buffer step, always
// accepted.
int32_t setOutputFormat(SoundDevice* device, const PcmFormat& format);

int32_t createSoundBuffer(SoundDevice* device, const PcmFormat& format, uint32_t bytes,
                          SoundBuffer** out);
void releaseSoundBuffer(SoundBuffer* buffer);
// bytes 0 locks the whole buffer.
int32_t lockSoundBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, SoundLock& out);
int32_t unlockSoundBuffer(SoundBuffer* buffer, const SoundLock& lock);
int32_t playSoundBuffer(SoundBuffer* buffer, bool looping);
int32_t stopSoundBuffer(SoundBuffer* buffer);
int32_t setSoundBufferPosition(SoundBuffer* buffer, uint32_t byteOffset);
// The byte offset the mixer reads next.
int32_t soundBufferPosition(SoundBuffer* buffer, uint32_t& byteOffset);
bool soundBufferPlaying(SoundBuffer* buffer);

}  // namespace zev::platform
