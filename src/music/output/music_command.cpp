// The command table of the music driver and the typed functions it runs.
#include "music/output/music_command.h"

#include "common/status.h"
#include "music/output/music_output.h"
#include "platform/system.h"

namespace zev {

namespace {

const char DRIVER_NAME[] = "ZEV MUSIC DRIVER VERSION 11";
const char DRIVER_MAKER[] = "WRITTEN BY VASKEL FOR ZEV";

// Going through uint32_t drops the upper half of a 64-bit word before the sign is taken:
// 0xFFFFFFFF gives -1 and 0x100000005 gives 5.
int32_t low32(intptr_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word)); }
int16_t low16(intptr_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word)); }

// Changes an engine setting as the command does: STATUS_BAD_PARAMETER without a driver.
int32_t onDriver(MusicDriver* d, void (*change)(MusicDriver&, int32_t), int32_t value) {
  if (d == nullptr) return STATUS_BAD_PARAMETER;
  // The setters return nothing, so STATUS_OK says that a driver was there, not that the value was
  // kept as given.
  change(*d, value);
  return STATUS_OK;
}

// Takes down a driver, whole or half made: musicInit uses it when the output fails, musicClose at
// the end. The output goes first because closeOutput works through the driver's fields, which must
// still exist. Clearing the host's cell is left to the caller.
void releaseDriver(MusicDriver* d) {
  if (d == nullptr) return;
  closeOutput(*d);
  destroyEngine(d);
}

// Runs one command on a driver that musicCommand has already found, so no case tests for null. The
// cell comes along for MUSIC_CLOSE, which frees the driver behind d and empties the cell; d must
// not be touched after that.
intptr_t driverCommand(MusicDriver** handle, MusicDriver& d, uint32_t code, const MusicArgs& a) {
  switch (code) {
    case MUSIC_CLOSE:
      return musicClose(handle);
    case MUSIC_RESET:
      stopPlayback(d);
      resetEngine(d);
      return STATUS_OK;
    case MUSIC_OPEN:
      // The rate stays unsigned because common ones need the top bit: 44100 Hz in 16.16 is
      // 0xAC440000, negative as an int32_t.
      return musicOpen(&d, low32(a.p0), low32(a.p1), static_cast<uint32_t>(a.p2));
    case MUSIC_START:
      return musicStart(&d);
    case MUSIC_STOP:
      return musicStop(&d);
    case MUSIC_IS_PLAYING:
      return d.playing;
    case MUSIC_ATTACH:
      return musicAttach(&d, reinterpret_cast<Song*>(a.p0));
    case MUSIC_DETACH:
      return musicAttach(&d, nullptr);
    case MUSIC_PUMP:
      return musicPump(&d);
    case MUSIC_SET_VOLUME:
      return musicSetVolume(&d, low32(a.p0));
    case MUSIC_GET_VOLUME:
      return d.userVolume;
    case MUSIC_SET_FADE_STEP:
      return musicSetFadeStep(&d, low32(a.p0));
    case MUSIC_GET_FADE_STEP:
      return d.fadeStep;
    case MUSIC_SET_CHANNEL_ENABLED:
      setChannelEnabled(d, low32(a.p0), static_cast<uint16_t>(a.p1));
      return STATUS_OK;
    case MUSIC_GET_CHANNEL_ENABLED: {
      int32_t channel = low32(a.p0);
      // An index outside the channel array answers 0, which a caller cannot tell from a channel
      // whose enabled field is 0.
      if (channel < 0 || static_cast<uint32_t>(channel) >= d.channelCount) return 0;
      return d.channels[channel].enabled;
    }
    case MUSIC_SET_TUNING:
      return musicSetTuning(&d, low32(a.p0));
    case MUSIC_GET_TUNING:
      return d.tuning;
    case MUSIC_SET_TEMPO_SCALE:
      return musicSetTempoScale(&d, low32(a.p0));
    case MUSIC_GET_TEMPO_SCALE:
      return d.tempoScale;
    case MUSIC_SET_HOST_VALUE:
      d.hostValue = low32(a.p0);
      return STATUS_OK;
    case MUSIC_GET_HOST_VALUE:
      return d.hostValue;
    case MUSIC_SET_RENDER_MODE:
      setRenderMode(d, low16(a.p0));
      return STATUS_OK;
    case MUSIC_GET_RENDER_MODE:
      return d.renderMode;
    case MUSIC_SECONDS_PLAYED:
      return secondsPlayed(d);
    case MUSIC_TAKE_VOICES_PEAK: {
      // The peak is copied out before the field is set back to -1, so a second take straight after
      // returns -1. MUSIC_VOICES_PEAK leaves the field alone.
      int32_t peak = d.voicesPeak;
      d.voicesPeak = -1;
      return peak;
    }
    case MUSIC_VOICES_PEAK:
      return d.voicesPeak;
    case MUSIC_VOICES_IN_USE:
      return d.voicesInUse;
    case MUSIC_SET_HOST_VALUE_2:
      d.hostValue2 = low16(a.p0);
      return STATUS_OK;
    case MUSIC_GET_HOST_VALUE_2:
      return d.hostValue2;
    case MUSIC_SET_CAPTURE:
      d.captureRequest = low16(a.p0);
      return STATUS_OK;
    case MUSIC_GET_CAPTURE:
      return d.captureRequest;
    case MUSIC_CAPTURE_BUFFER:
      return reinterpret_cast<intptr_t>(d.captureBuffer);
    case MUSIC_ORDER_POSITION:
      return musicOrderPosition(&d);
    case MUSIC_REQUEST_ORDER:
      return musicRequestOrder(&d, low32(a.p0));
    case MUSIC_VERSION:
      return MUSIC_DRIVER_VERSION;
    case MUSIC_NAME:
      return reinterpret_cast<intptr_t>(DRIVER_NAME);
    case MUSIC_MAKER:
      return reinterpret_cast<intptr_t>(DRIVER_MAKER);
    default:
      return STATUS_BAD_PARAMETER;
  }
}

}  // namespace

intptr_t musicCommand(MusicDriver** handle, uint32_t code, const MusicArgs& args) {
  if (handle == nullptr) return STATUS_BAD_PARAMETER;
  if (code == MUSIC_CHECK) return STATUS_OK;
  // Init comes before the test of *handle, since it is the command that fills an empty cell.
  if (code == MUSIC_INIT) {
    // The window (p0) is not needed on this platform.
    return musicInit(handle, reinterpret_cast<platform::SoundDevice*>(args.p1), low32(args.p2), low32(args.p3));
  }
  if (*handle == nullptr) return STATUS_BAD_PARAMETER;
  return driverCommand(handle, **handle, code, args);
}

int32_t musicInit(MusicDriver** handle, platform::SoundDevice* device, int32_t channels, int32_t blockFrames) {
  if (handle == nullptr) return STATUS_BAD_PARAMETER;
  // The driver is built in a local pointer, so a failed init leaves the host's cell as it was.
  MusicDriver* d = nullptr;
  int32_t status = createEngine(&d, channels, blockFrames, static_cast<uint32_t>(platform::calendarTime()));
  if (status != STATUS_OK) return status;
  status = initOutput(*d, device);
  if (status != STATUS_OK) {
    // initOutput may have allocated one wave block before failing; closeOutput, called from here,
    // frees it too.
    releaseDriver(d);
    return status;
  }
  d->handle = handle;
  *handle = d;
  return STATUS_OK;
}

int32_t musicClose(MusicDriver** handle) {
  if (handle == nullptr || *handle == nullptr) return STATUS_BAD_PARAMETER;
  // The cell is emptied after the release, so a second close returns STATUS_BAD_PARAMETER instead
  // of freeing twice.
  releaseDriver(*handle);
  *handle = nullptr;
  return STATUS_OK;
}

int32_t musicAttach(MusicDriver* d, Song* song) {
  if (d == nullptr) return STATUS_BAD_PARAMETER;
  // Playback stops while the old song is still attached, so no later pump renders until the next
  // start.
  stopPlayback(*d);
  attachSong(*d, song);
  return STATUS_OK;
}

int32_t musicOpen(MusicDriver* d, int32_t bits, int32_t stereo, uint32_t rate) {
  return d != nullptr ? openOutput(*d, bits, stereo, rate) : STATUS_BAD_PARAMETER;
}

int32_t musicStart(MusicDriver* d) { return d != nullptr ? startPlayback(*d) : STATUS_BAD_PARAMETER; }

int32_t musicStop(MusicDriver* d) {
  if (d == nullptr) return STATUS_BAD_PARAMETER;
  stopPlayback(*d);
  return STATUS_OK;
}

int32_t musicPump(MusicDriver* d) { return d != nullptr ? pumpOutput(*d) : STATUS_BAD_PARAMETER; }

int32_t musicSetVolume(MusicDriver* d, int32_t volume) { return onDriver(d, setUserVolume, volume); }
int32_t musicSetFadeStep(MusicDriver* d, int32_t step) { return onDriver(d, setFadeStep, step); }
int32_t musicSetTuning(MusicDriver* d, int32_t tuning) { return onDriver(d, setTuning, tuning); }
int32_t musicSetTempoScale(MusicDriver* d, int32_t scale) { return onDriver(d, setTempoScale, scale); }
int32_t musicRequestOrder(MusicDriver* d, int32_t position) { return onDriver(d, requestOrder, position); }

int32_t musicOrderPosition(const MusicDriver* d) { return d != nullptr ? d->orderPosition : STATUS_BAD_PARAMETER; }

void setMusicRingOps(MusicDriver& driver, const MusicRingOps* ops) {
  // Only the pointer is kept, so the table must outlive its use by the driver. Buffers are
  // released through the table set at that time, so a swap while some exist would hand them to
  // calls that did not make them.
  driver.ring = ops != nullptr ? ops : &PLATFORM_RING;
}

}  // namespace zev
