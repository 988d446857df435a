/*
 * Loads numbered effects into sound buffers and plays them on a few channels, where priority
 * decides who keeps a channel. The device must be open before loading, since each buffer is
 * created from it. A slot owns its decoded sound and its buffer, while a channel only points at
 * them, so channels are stopped before a slot is freed. Finished effects are noticed when
 * channelPlaying is asked, not by any callback.
 */
#include "sfx/sound_effects.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/status.h"

namespace zev {
namespace {

bool validChannel(int32_t channel) { return channel >= 0 && channel < SOUND_EFFECT_CHANNELS; }

// Channels using the effect are stopped first, as they would otherwise point at a released buffer.
// The buffer test matters for number 0, which free channels also carry as their effect. The number
// must already be in range.
void freeSlot(SoundEffects& fx, int32_t number) {
  for (int32_t ch = 0; ch < SOUND_EFFECT_CHANNELS; ++ch)
    if (fx.channels[ch].effect == number && fx.channels[ch].buffer) stopChannel(fx, ch);
  if (fx.buffers[number]) platform::releaseSoundBuffer(fx.buffers[number]);
  fx.buffers[number] = nullptr;
  fx.sounds[number].reset();
}

// Writes bytes into the buffer at offset through a lock, both parts if it comes back in two.
int32_t writeBuffer(platform::SoundBuffer* buffer, uint32_t offset, uint32_t bytes, const uint8_t* data,
                    uint8_t fill) {
  platform::SoundLock lock;
  if (platform::lockSoundBuffer(buffer, offset, bytes, lock) != STATUS_OK) return STATUS_BUFFER_FAILED;
  // Without data the range is filled with one byte value. With data, a second part continues where
  // the first ended: if part one holds 60 of 100 bytes, part two starts at data + 60.
  if (data) {
    std::memcpy(lock.part1, data, lock.bytes1);
    if (lock.part2) std::memcpy(lock.part2, data + lock.bytes1, lock.bytes2);
  } else {
    std::memset(lock.part1, fill, lock.bytes1);
    if (lock.part2) std::memset(lock.part2, fill, lock.bytes2);
  }
  return platform::unlockSoundBuffer(buffer, lock) == STATUS_OK ? STATUS_OK : STATUS_BUFFER_FAILED;
}

int32_t loadFrom(SoundEffects& fx, const SoundSource& source, int32_t number) {
  if (number < 0 || number >= SOUND_EFFECT_SLOTS) return STATUS_NO_MEMORY;
  // The old effect goes before the new one is read, so a failed load leaves the slot empty rather
  // than keeping the old sound.
  freeSlot(fx, number);
  auto sound = std::unique_ptr<Sound>(new (std::nothrow) Sound);
  if (!sound) return STATUS_NO_MEMORY;
  // Whatever went wrong inside the file, the caller learns only that it could not be used.
  if (readSound(source, *sound) != STATUS_OK) return STATUS_FAILED;

  // Bytes per frame: 16 bits in stereo give 16 / 8 * 2 = 4.
  const uint32_t alignment = uint32_t{sound->bits} / 8 * sound->channels;
  platform::PcmFormat format{sound->channels, sound->bits, sound->rate >> 16};
  // A 1000-frame effect at 4 bytes per frame still gets 8192 * 4 = 32768 bytes.
  const uint32_t bytes = alignment * std::max(sound->frames, MIN_EFFECT_FRAMES);
  platform::SoundBuffer* buffer = nullptr;
  if (platform::createSoundBuffer(fx.device, format, bytes, &buffer) != STATUS_OK || !buffer)
    return STATUS_UNSUPPORTED;
  // The tail must be silence in the buffer's own format: 8-bit samples are centred on 128.
  int32_t status = writeBuffer(buffer, 0, 0, nullptr, sound->bits == 8 ? 0x80 : 0);
  // The copy is limited both by the decoded bytes and by the frame count, so it cannot run beyond
  // the buffer size computed above.
  const uint32_t used = std::min<uint32_t>(sound->byteSize, alignment * sound->frames);
  if (status == STATUS_OK && used) status = writeBuffer(buffer, 0, used, sound->samples.data(), 0);
  // The buffer is not in a slot yet, so it has to be released here; the decoded sound is freed by
  // its unique_ptr.
  if (status != STATUS_OK) {
    platform::releaseSoundBuffer(buffer);
    return status;
  }
  fx.sounds[number] = std::move(sound);
  fx.buffers[number] = buffer;
  // Loading a lower number after a higher one must not hide the higher one.
  fx.soundCount = std::max(fx.soundCount, number + 1);
  return STATUS_OK;
}

}  // namespace

int32_t openSoundDevice(SoundEffects& fx, platform::Window* window) {
  if (fx.device) return STATUS_OK;
  platform::SoundDevice* device = platform::createSoundDevice(window);
  if (!device) return STATUS_FAILED;
  fx.device = device;
  fx.window = window;
  return STATUS_OK;
}

// Works from users to owner: channels, then buffers, then the device the buffers came from.
// Pointers are cleared on the way, so a second call releases nothing twice.
void closeSoundDevice(SoundEffects& fx) {
  stopAllSoundEffects(fx);
  for (int32_t n = 0; n < SOUND_EFFECT_SLOTS; ++n) freeSlot(fx, n);
  fx.soundCount = 0;
  if (fx.device) platform::releaseSoundDevice(fx.device);
  fx.device = nullptr;
  fx.window = nullptr;
}

int32_t loadSoundEffect(SoundEffects& fx, FileHandle file, int32_t number) {
  SoundSource source;
  source.file = file;
  return loadFrom(fx, source, number);
}

int32_t loadSoundEffect(SoundEffects& fx, std::span<const uint8_t> file, int32_t number) {
  SoundSource source;
  source.bytes = file;
  return loadFrom(fx, source, number);
}

// A start at priority 0 also returns 0, so that result alone does not tell a started effect from
// an ignored request.
int32_t playSoundEffect(SoundEffects& fx, int32_t number, int32_t channel, int32_t priority, bool loop) {
  if (!fx.enabled) return 0;
  // Comes before the range check, so with multiChannel off any channel number is accepted and
  // becomes 0.
  if (!fx.multiChannel) channel = 0;
  if (number < 1) {
    stopAllSoundEffects(fx);
    return 0;
  }
  if (number >= fx.soundCount) return STATUS_BAD_PARAMETER;
  if (!validChannel(channel)) return STATUS_BAD_PARAMETER;
  platform::SoundBuffer* buffer = fx.buffers[number];
  // A slot below soundCount can be empty, after a failed load or a gap in the numbers; asking for
  // it silences every channel.
  if (!buffer) {
    stopAllSoundEffects(fx);
    return 0;
  }
  SoundChannel& slot = fx.channels[channel];
  if (slot.buffer) {
    // Only a strictly higher priority holds the channel: against a sounding 5, a request at 5
    // takes over and one at 4 is ignored.
    if (slot.priority > priority && channelPlaying(fx, channel) != 0) return 0;
    stopChannel(fx, channel);
  }
  // An effect has a single buffer, so starting it on a second channel rewinds the same sound
  // instead of layering a copy. The slot is filled in only after success, leaving the channel free
  // on failure.
  if (platform::setSoundBufferPosition(buffer, 0) != STATUS_OK || platform::playSoundBuffer(buffer, loop) != STATUS_OK)
    return STATUS_FAILED;
  slot.effect = number;
  slot.sound = fx.sounds[number].get();
  slot.buffer = buffer;
  slot.priority = priority;
  return priority;
}

int32_t playSoundEffect(SoundEffects& fx, int32_t number) { return playSoundEffect(fx, number, 0, 0, false); }
int32_t playSoundEffect(SoundEffects& fx, int32_t number, int32_t channel) {
  return playSoundEffect(fx, number, channel, 0, false);
}
int32_t playSoundEffect(SoundEffects& fx, int32_t number, int32_t channel, int32_t priority) {
  return playSoundEffect(fx, number, channel, priority, false);
}

int32_t channelPlaying(SoundEffects& fx, int32_t channel) {
  if (!validChannel(channel)) return 0;
  SoundChannel& slot = fx.channels[channel];
  if (!slot.buffer) return 0;
  if (platform::soundBufferPlaying(slot.buffer)) return slot.effect;
  // Copied before the loop because stopChannel resets the slot to effect 0, and later comparisons
  // with slot.effect would miss the other channels holding this effect.
  const int32_t effect = slot.effect;
  for (int32_t ch = 0; ch < SOUND_EFFECT_CHANNELS; ++ch)
    if (fx.channels[ch].effect == effect) stopChannel(fx, ch);
  return 0;
}

void stopChannel(SoundEffects& fx, int32_t channel) {
  if (!validChannel(channel)) return;
  SoundChannel& slot = fx.channels[channel];
  if (slot.buffer) platform::stopSoundBuffer(slot.buffer);
  slot = SoundChannel{};
}

void stopAllSoundEffects(SoundEffects& fx) {
  for (int32_t ch = 0; ch < SOUND_EFFECT_CHANNELS; ++ch) stopChannel(fx, ch);
}

void enableSoundEffects(SoundEffects& fx, bool on) {
  // Loaded sounds and buffers stay in place, so turning effects on again needs no reload; stopped
  // effects do not resume.
  fx.enabled = on ? 1 : 0;
  if (!on) stopAllSoundEffects(fx);
}

}  // namespace zev
