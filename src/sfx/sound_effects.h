#pragma once
// The game's numbered sound effects: each is decoded once into a sound buffer of its own and
// started on one of four logical channels with a priority. The object owns the sound device; the
// music output borrows it.

#include <cstdint>
#include <memory>

#include "files/file_layer.h"
#include "platform/sound.h"
#include "sfx/sound_file.h"

namespace zev {

constexpr int32_t SOUND_EFFECT_SLOTS = 64;
constexpr int32_t SOUND_EFFECT_CHANNELS = 4;
// Every effect buffer holds at least this many frames; shorter effects are followed by silence.
constexpr uint32_t MIN_EFFECT_FRAMES = 8192;

struct SoundChannel {
  int32_t effect = 0;  // 0: free
  Sound* sound = nullptr;
  platform::SoundBuffer* buffer = nullptr;
  int32_t priority = 0;
};

struct SoundEffects {
  int32_t enabled = 1;       // while 0, play requests are ignored
  int32_t multiChannel = 1;  // while 0, every effect plays on channel 0
  platform::Window* window = nullptr;
  platform::SoundDevice* device = nullptr;  // shared with the music output
  SoundChannel channels[SOUND_EFFECT_CHANNELS];
  platform::SoundBuffer* buffers[SOUND_EFFECT_SLOTS] = {};
  std::unique_ptr<Sound> sounds[SOUND_EFFECT_SLOTS];
  int32_t soundCount = 0;  // highest loaded effect number + 1
};

// 0, also when already open; STATUS_FAILED when no sound device can be opened.
int32_t openSoundDevice(SoundEffects& effects, platform::Window* window);
// Stops all channels, frees every sound and buffer, and releases the device.
void closeSoundDevice(SoundEffects& effects);

// Decodes the sound file at the file's current position into effect slot number. 0;
// STATUS_NO_MEMORY for a number outside 0..63 or when memory runs out; STATUS_FAILED when the file
// cannot be read or decoded; STATUS_UNSUPPORTED when the buffer cannot be made;
// STATUS_BUFFER_FAILED when it cannot be filled. On failure the slot stays empty.
int32_t loadSoundEffect(SoundEffects& effects, FileHandle file, int32_t number);
// The same from a sound file already in memory.
int32_t loadSoundEffect(SoundEffects& effects, std::span<const uint8_t> file, int32_t number);

// Starts effect number on channel at priority. Returns the priority when started; 0 when ignored
// (disabled, refused by a higher priority still sounding, or a stop request: number below 1 or an
// effect that is not loaded); STATUS_BAD_PARAMETER for a number not below soundCount or a channel
// outside 0..3; STATUS_FAILED when the buffer refuses to play.
int32_t playSoundEffect(SoundEffects& effects, int32_t number, int32_t channel, int32_t priority, bool loop);
int32_t playSoundEffect(SoundEffects& effects, int32_t number);
int32_t playSoundEffect(SoundEffects& effects, int32_t number, int32_t channel);
int32_t playSoundEffect(SoundEffects& effects, int32_t number, int32_t channel, int32_t priority);

// The effect number while the channel's buffer still sounds (its silent tail included);
// otherwise 0, after freeing every channel that holds the same effect.
int32_t channelPlaying(SoundEffects& effects, int32_t channel);
void stopChannel(SoundEffects& effects, int32_t channel);
void stopAllSoundEffects(SoundEffects& effects);
// Turning effects off also stops every channel.
void enableSoundEffects(SoundEffects& effects, bool on);

}  // namespace zev
