// Sound of the SDL backend: one SDL audio device at 44100 Hz, 16-bit stereo, whose callback runs
// the shared mixer. The callback is the only other thread of the program; every call that
// touches the mixer's state holds the device's lock.
//
// A machine without a usable audio output still gets a device: SDL's silent driver then runs
// the callback at the same pace, so play positions move and effects end as they would with
// sound, and the game runs silent instead of refusing to start.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <new>

#include "common/status.h"
#include "platform/common/mixer.h"
#include "platform/sound.h"

namespace zev::platform {

struct SoundDevice {
  Mixer mixer;
  SDL_AudioDeviceID id = 0;
  Window* window = nullptr;
  bool silentDriver = false;
  PcmFormat outputFormat = {};
};

namespace {

constexpr Uint16 CALLBACK_FRAMES = 1024;
constexpr const char* SILENT_DRIVER = "dummy";

void SDLCALL mixCallback(void* user, Uint8* stream, int length) {
  auto* device = static_cast<SoundDevice*>(user);
  mixerMix(device->mixer, reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
}

class DeviceLock {
 public:
  explicit DeviceLock(const SoundDevice* device) : id_(device ? device->id : 0) {
    if (id_) SDL_LockAudioDevice(id_);
  }
  ~DeviceLock() {
    if (id_) SDL_UnlockAudioDevice(id_);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  SDL_AudioDeviceID id_;
};

// The system's sound library writes lines of its own to stderr for every device it cannot find,
// before SDL can report the failure; the game says in one line what that means, so while the
// output opens the library's lines are dropped. The library is the one SDL loads itself, and its
// error handler is the process's.
class QuietSoundLibrary {
 public:
  QuietSoundLibrary() {
    library_ = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (library_) setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (setHandler_) setHandler_(&ignore);
  }
  ~QuietSoundLibrary() {
    if (setHandler_) setHandler_(nullptr);  // the library's own handler again
    if (library_) dlclose(library_);
  }
  QuietSoundLibrary(const QuietSoundLibrary&) = delete;
  QuietSoundLibrary& operator=(const QuietSoundLibrary&) = delete;

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  static void ignore(const char*, int, const char*, int, const char*, ...) {}
  void* library_ = nullptr;
  SetHandler setHandler_ = nullptr;
};

// Starts the audio subsystem and opens the output; 0 when either fails (the subsystem is then
// shut again).
SDL_AudioDeviceID openOutput(SoundDevice* device) {
  QuietSoundLibrary quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(MIX_RATE);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(MIX_CHANNELS);
  want.samples = CALLBACK_FRAMES;
  want.callback = mixCallback;
  want.userdata = device;
  SDL_AudioSpec got{};
  // No changes allowed: SDL converts to whatever the hardware wants, the mixer always sees its own
  // format.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (id == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return id;
}

}  // namespace

SoundDevice* createSoundDevice(Window* window) {
  auto* device = new (std::nothrow) SoundDevice;
  if (!device) return nullptr;
  device->window = window;
  device->id = openOutput(device);
  if (device->id == 0) {
    std::fprintf(stderr, "zev: no sound output (%s); the game runs silent\n", SDL_GetError());
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, SILENT_DRIVER, SDL_HINT_OVERRIDE);
    device->id = openOutput(device);
    device->silentDriver = true;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  if (device->id == 0) {
    delete device;
    return nullptr;
  }
  SDL_PauseAudioDevice(device->id, 0);
  return device;
}

void releaseSoundDevice(SoundDevice* device) {
  if (!device) return;
  // Closing waits for a callback in progress; after it nothing else reads the buffers.
  SDL_CloseAudioDevice(device->id);
  mixerReleaseAll(device->mixer);
  delete device;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int32_t setOutputFormat(SoundDevice* device, const PcmFormat& format) {
  if (device) device->outputFormat = format;
  return STATUS_OK;
}

int32_t createSoundBuffer(SoundDevice* device, const PcmFormat& format, uint32_t bytes, SoundBuffer** out) {
  if (!device) {
    if (out) *out = nullptr;
    return STATUS_NOT_OPEN;
  }
  DeviceLock lock(device);
  return mixerCreateBuffer(device->mixer, device, format, bytes, out);
}

void releaseSoundBuffer(SoundBuffer* buffer) {
  if (!buffer) return;
  DeviceLock lock(buffer->device);
  mixerReleaseBuffer(*buffer->mixer, buffer);
}

int32_t lockSoundBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, SoundLock& out) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  DeviceLock lock(buffer->device);
  return mixerLock(*buffer, offset, bytes, out);
}

int32_t unlockSoundBuffer(SoundBuffer* buffer, const SoundLock& soundLock) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  DeviceLock lock(buffer->device);
  return mixerUnlock(*buffer, soundLock);
}

int32_t playSoundBuffer(SoundBuffer* buffer, bool looping) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  DeviceLock lock(buffer->device);
  return mixerPlay(*buffer, looping);
}

int32_t stopSoundBuffer(SoundBuffer* buffer) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  DeviceLock lock(buffer->device);
  mixerStop(*buffer);
  return STATUS_OK;
}

int32_t setSoundBufferPosition(SoundBuffer* buffer, uint32_t byteOffset) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  DeviceLock lock(buffer->device);
  return mixerSetPosition(*buffer, byteOffset);
}

int32_t soundBufferPosition(SoundBuffer* buffer, uint32_t& byteOffset) {
  if (!buffer) return STATUS_BAD_PARAMETER;
  DeviceLock lock(buffer->device);
  byteOffset = mixerPosition(*buffer);
  return STATUS_OK;
}

bool soundBufferPlaying(SoundBuffer* buffer) {
  if (!buffer) return false;
  DeviceLock lock(buffer->device);
  return buffer->playing;
}

}  // namespace zev::platform
