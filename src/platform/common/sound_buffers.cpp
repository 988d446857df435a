// The sound buffers' calls of sound.h, the same in every backend: each one works on the buffer's
// mixer between the backend's two hooks (mixer.h), which lock a mixing thread out or first mix
// what is due.
#include "common/status.h"
#include "platform/common/mixer.h"
#include "platform/sound.h"

namespace zev::platform {
namespace {

// Pairs the two hooks by scope: the begin hook runs at construction and the end hook on every way
// out, after the return value has been worked out. Copying is disabled because a copy would run
// the end hook a second time.
class SoundCall {
 public:
  explicit SoundCall(SoundDevice* device) : device_(device) { backendBeginSoundCall(device_); }
  ~SoundCall() { backendEndSoundCall(device_); }
  SoundCall(const SoundCall&) = delete;
  SoundCall& operator=(const SoundCall&) = delete;

 private:
  SoundDevice* device_;
};

}  // namespace

int32_t createSoundBuffer(SoundDevice* device, const PcmFormat& format, uint32_t bytes, SoundBuffer** out) {
  // Without a device there is no mixer to ask and no hook to call, so the caller's handle is
  // cleared here.
  if (!device) {
    if (out) *out = nullptr;
    return STATUS_NOT_OPEN;
  }
  SoundCall call(device);
  return mixerCreateBuffer(backendDeviceMixer(*device), device, format, bytes, out);
}

void releaseSoundBuffer(SoundBuffer* buffer) {
  if (!buffer) return;
  // The guard keeps the device pointer itself, so its end hook does not need the buffer once that
  // has been released.
  SoundCall call(buffer->device);
  mixerReleaseBuffer(*buffer->mixer, buffer);
}

int32_t lockSoundBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, SoundLock& out) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  SoundCall call(buffer->device);
  return mixerLock(*buffer, offset, bytes, out);
}

int32_t unlockSoundBuffer(SoundBuffer* buffer, const SoundLock& lock) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  SoundCall call(buffer->device);
  return mixerUnlock(*buffer, lock);
}

int32_t playSoundBuffer(SoundBuffer* buffer, bool looping) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  SoundCall call(buffer->device);
  return mixerPlay(*buffer, looping);
}

int32_t stopSoundBuffer(SoundBuffer* buffer) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  SoundCall call(buffer->device);
  mixerStop(*buffer);
  return STATUS_OK;
}

int32_t setSoundBufferPosition(SoundBuffer* buffer, uint32_t byteOffset) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  SoundCall call(buffer->device);
  return mixerSetPosition(*buffer, byteOffset);
}

int32_t soundBufferPosition(SoundBuffer* buffer, uint32_t& byteOffset) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  SoundCall call(buffer->device);
  // Read between the hooks, so a backend that mixes as time passes has already moved the position
  // up to now.
  byteOffset = mixerPosition(*buffer);
  return STATUS_OK;
}

bool soundBufferPlaying(SoundBuffer* buffer) {
  if (!buffer) return false;
  SoundCall call(buffer->device);
  // The flag is read under the guard as well, because mixing can change it.
  return buffer->playing;
}

}  // namespace zev::platform
