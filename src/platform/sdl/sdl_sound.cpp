// Sound of the sdl backend: not available yet, so the game runs silent.
#include "common/status.h"
#include "platform/sound.h"

namespace zev::platform {

SoundDevice* createSoundDevice(Window*) { return nullptr; }
void releaseSoundDevice(SoundDevice*) {}
int32_t setOutputFormat(SoundDevice*, const PcmFormat&) { return STATUS_OK; }
int32_t createSoundBuffer(SoundDevice*, const PcmFormat&, uint32_t, SoundBuffer**) { return STATUS_FAILED; }
void releaseSoundBuffer(SoundBuffer*) {}
int32_t lockSoundBuffer(SoundBuffer*, uint32_t, uint32_t, SoundLock&) { return STATUS_FAILED; }
int32_t unlockSoundBuffer(SoundBuffer*, const SoundLock&) { return STATUS_FAILED; }
int32_t playSoundBuffer(SoundBuffer*, bool) { return STATUS_FAILED; }
int32_t stopSoundBuffer(SoundBuffer*) { return STATUS_FAILED; }
int32_t setSoundBufferPosition(SoundBuffer*, uint32_t) { return STATUS_FAILED; }
int32_t soundBufferPosition(SoundBuffer*, uint32_t&) { return STATUS_FAILED; }
bool soundBufferPlaying(SoundBuffer*) { return false; }

}  // namespace zev::platform
