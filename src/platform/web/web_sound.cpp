// Sound of the web backend: the shared mixer, run in chunks like a sound card's callback. Live,
// the chunks are due as the page's audio output (an AudioWorklet) reports what it has played, so
// the play positions the game reads follow the sound it hears; until the output has started (the
// browser starts it on the player's first gesture) they follow the wall clock. Repeatable, the
// chunks are due as virtual time passes, exactly as in the headless backend. Either way the mixed
// chunks go to the output once it runs.
#include <algorithm>
#include <new>
#include <vector>

#include "common/status.h"
#include "platform/common/chunk_mixing.h"
#include "platform/common/mixer.h"
#include "platform/common/virtual_time.h"
#include "platform/sound.h"
#include "platform/web/web_imports.h"
#include "platform/web/web_state.h"

namespace zev::platform {

struct SoundDevice {
  Mixer mixer;
  Window* window = nullptr;
  PcmFormat outputFormat = {};
};

}  // namespace zev::platform

namespace zev::web::detail {
namespace {

struct Audio {
  platform::ChunkMixing mixing;  // of every open device
};

Audio& audio() {
  static Audio a;
  return a;
}

}  // namespace

void catchUpSound() {
  platform::ChunkMixing& m = audio().mixing;
  const bool running = zev_web_audio_running() != 0;
  const int64_t upTo = state().repeatable ? platform::virtualAudioFrames(state().now)
                                          : static_cast<int64_t>(zev_web_audio_due(static_cast<double>(m.mixedFrames)));
  platform::mixChunksUpTo(
      m, upTo,
      [&](const int16_t* samples, uint32_t frames) {
        if (running) zev_web_audio_feed(samples, static_cast<int32_t>(frames), static_cast<double>(m.mixedFrames));
      },
      running);
}

}  // namespace zev::web::detail

namespace zev::platform {

using web::detail::audio;
using web::detail::catchUpSound;

SoundDevice* createSoundDevice(Window* window) {
  catchUpSound();
  auto* device = new (std::nothrow) SoundDevice;
  if (!device) return nullptr;
  device->window = window;
  audio().mixing.mixers.push_back(&device->mixer);
  return device;
}

void releaseSoundDevice(SoundDevice* device) {
  if (!device) return;
  catchUpSound();
  mixerReleaseAll(device->mixer);
  std::erase(audio().mixing.mixers, &device->mixer);
  delete device;
}

int32_t setOutputFormat(SoundDevice* device, const PcmFormat& format) {
  if (device) device->outputFormat = format;
  return STATUS_OK;
}

Mixer& backendDeviceMixer(SoundDevice& device) { return device.mixer; }
void backendBeginSoundCall(SoundDevice*) { catchUpSound(); }
void backendEndSoundCall(SoundDevice*) {}

}  // namespace zev::platform
