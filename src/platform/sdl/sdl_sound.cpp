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

Mixer& backendDeviceMixer(SoundDevice& device) { return device.mixer; }

// The audio callback reads the buffers: no call changes them while it runs.
void backendBeginSoundCall(SoundDevice* device) {
  if (device && device->id) SDL_LockAudioDevice(device->id);
}

void backendEndSoundCall(SoundDevice* device) {
  if (device && device->id) SDL_UnlockAudioDevice(device->id);
}

}  // namespace zev::platform
