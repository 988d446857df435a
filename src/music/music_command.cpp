// The command table of the music driver, with its initialisation, reset and close.
#include "music/music_command.h"

#include "common/memory.h"
#include "common/status.h"
#include "music/music_output.h"
#include "platform/system.h"

namespace zev {

namespace {

const char DRIVER_NAME[] = "ZEV MUSIC DRIVER VERSION 11";
const char DRIVER_MAKER[] = "WRITTEN BY VASKEL FOR ZEV";

// Going through the unsigned type keeps the low bits and then reads them as signed, so negative
// arguments survive the trip through a wider word.
int32_t low32(intptr_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word)); }
int16_t low16(intptr_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word)); }

// The output is closed first, while the channels and tables still exist. Also serves initDriver
// when it gives up on a half-built driver.
void releaseDriver(MusicDriver* d) {
  if (d == nullptr) return;
  closeOutput(*d);
  freeMusicTables(d->tables);
  freeZeroed(d->channels);
  freeZeroed(d);
}

// Playback stops before the state is cleared. Song, tuning and tempo scale are kept, but opened
// becomes false, so the song has to be opened again.
void resetDriver(MusicDriver& d) {
  stopPlayback(d);
  d.hostValue = 0;
  d.playing = 0;
  d.requestedOrder = -1;
  d.userVolume = 0x8000;
  d.fadeStep = UNITY;
  d.patternStart = nullptr;
  d.nextEvent = nullptr;
  d.opened = false;
  d.ended = false;
  d.fading = false;
  d.captureRequest = 0;
  for (uint32_t i = 0; i < d.channelCount; ++i) d.channels[i].enabled = 1;
  updateMasterVolume(d);
}

// Takes the sound device from p1, the channel count from p2 and the block length from p3; p0 is
// not read. The handle is filled only on success, so on failure the caller's cell stays as it was.
int32_t initDriver(MusicDriver** handle, const MusicArgs& args) {
  int32_t channels = low32(args.p2);
  int32_t blockFrames = low32(args.p3);
  if (channels > MAX_CHANNELS) return STATUS_TOO_MANY_CHANNELS;
  if (channels < 1 || blockFrames < 1 || blockFrames % 16 != 0) return STATUS_BAD_PARAMETER;
  // A block must fit the byte counts of the output.
  if (blockFrames > (1 << 20)) return STATUS_BAD_PARAMETER;

  auto* d = static_cast<MusicDriver*>(allocZeroed(sizeof(MusicDriver)));
  if (d == nullptr) return STATUS_NO_MEMORY;
  // Both sizes are set before initOutput receives the driver.
  d->blockFrames = blockFrames;
  d->blockBytes = blockFrames * 4;
  int32_t status = initOutput(*d, reinterpret_cast<platform::SoundDevice*>(args.p1));
  if (status != STATUS_OK) {
    releaseDriver(d);
    return status;
  }
  d->channelCount = static_cast<uint32_t>(channels);
  d->channels = static_cast<SynthChannel*>(
      allocZeroed(sizeof(SynthChannel) * static_cast<std::size_t>(channels)));
  if (d->channels == nullptr || loadConstantTables(*d) != STATUS_OK) {
    releaseDriver(d);
    return STATUS_NO_MEMORY;
  }
  // Seeding from the calendar lets random waveform choices differ from one run to the next.
  d->randomSeed = static_cast<uint32_t>(platform::calendarTime());
  d->randomIncrement = 0x2021;
  d->renderMode = 0;
  selectRenderers(*d);
  // Comes after the channels exist, because the reset enables each of them.
  resetDriver(*d);
  d->stepTablesValid = false;
  // The driver remembers the address of the caller's cell, so the cell must not move while the
  // driver lives.
  d->handle = handle;
  *handle = d;
  return STATUS_OK;
}

// blockFrames cannot be 0, as initDriver refuses it. Before the first open the rate is still 0
// from the zeroed allocation, which makes whole 0 and the answer 0.
int32_t secondsPlayed(const MusicDriver& d) {
  uint32_t blockRate = d.outputRate / static_cast<uint32_t>(d.blockFrames);
  uint32_t whole = blockRate >> 16;
  uint32_t fraction = blockRate & 0xFFFF;
  if (whole == 0) return 0;
  uint32_t blocks = static_cast<uint32_t>(d.blocksPlayed);
  uint32_t seconds = blocks / whole;
  if (fraction != 0) seconds += ((blocks / fraction) >> 16) & 0xFFFF;
  return static_cast<int32_t>(seconds);
}

// Statuses, plain values and pointers share one return value, so the caller has to know from the
// code which of them it gets.
intptr_t driverCommand(MusicDriver** handle, MusicDriver& d, uint32_t code, const MusicArgs& a) {
  switch (code) {
    case MUSIC_CLOSE:
      // The reference d is dead after this; only the handle may still be used.
      releaseDriver(&d);
      *handle = nullptr;
      return STATUS_OK;
    case MUSIC_RESET:
      resetDriver(d);
      return STATUS_OK;
    case MUSIC_OPEN:
      // The rate stays unsigned because 0xAC440000 does not fit a signed 32-bit value. p3 is
      // ignored.
      return openOutput(d, low32(a.p0), low32(a.p1), static_cast<uint32_t>(a.p2));
    case MUSIC_START:
      return startPlayback(d);
    case MUSIC_STOP:
      stopPlayback(d);
      return STATUS_OK;
    case MUSIC_IS_PLAYING:
      return d.playing;
    case MUSIC_ATTACH:
    case MUSIC_DETACH:
      // Playback must stop before the pointer changes. After a detach the driver no longer holds
      // the song, and the caller can free it.
      stopPlayback(d);
      d.song = code == MUSIC_ATTACH ? reinterpret_cast<Song*>(a.p0) : nullptr;
      d.opened = false;
      d.ended = false;
      d.fading = false;
      d.stepTablesValid = false;
      return STATUS_OK;
    case MUSIC_PUMP:
      return pumpOutput(d);
    case MUSIC_SET_VOLUME:
      d.userVolume = low32(a.p0);
      updateMasterVolume(d);
      return STATUS_OK;
    case MUSIC_GET_VOLUME:
      return d.userVolume;
    case MUSIC_SET_FADE_STEP:
      d.fadeStep = low32(a.p0);
      return STATUS_OK;
    case MUSIC_GET_FADE_STEP:
      return d.fadeStep;
    case MUSIC_SET_CHANNEL_ENABLED: {
      int32_t channel = low32(a.p0);
      if (channel >= 0 && static_cast<uint32_t>(channel) < d.channelCount) {
        // Only the low 16 bits count: 0x10000 would disable the channel.
        d.channels[channel].enabled = static_cast<uint16_t>(a.p1);
      }
      return STATUS_OK;
    }
    case MUSIC_GET_CHANNEL_ENABLED: {
      int32_t channel = low32(a.p0);
      // A channel number out of range reads the same as a disabled channel.
      if (channel < 0 || static_cast<uint32_t>(channel) >= d.channelCount) return 0;
      return d.channels[channel].enabled;
    }
    case MUSIC_SET_TUNING:
      // Sending the present tuning again costs nothing, as the step tables stay valid. A new one
      // rebuilds them at once only when a song and a rate are known.
      if (low32(a.p0) != d.tuning) {
        d.tuning = low32(a.p0);
        d.stepTablesValid = false;
        if (d.song != nullptr && d.outputRate != 0) buildStepTables(d);
      }
      return STATUS_OK;
    case MUSIC_GET_TUNING:
      return d.tuning;
    case MUSIC_SET_TEMPO_SCALE:
      // A scale of 0 becomes 1, and a tempo not yet set becomes 125, before updateRates uses them.
      d.tempoScale = low32(a.p0) == 0 ? 1 : low32(a.p0);
      if (d.tempo == 0) d.tempo = 125;
      updateRates(d);
      return STATUS_OK;
    case MUSIC_GET_TEMPO_SCALE:
      return d.tempoScale;
    case MUSIC_SET_HOST_VALUE:
      d.hostValue = low32(a.p0);
      return STATUS_OK;
    case MUSIC_GET_HOST_VALUE:
      return d.hostValue;
    case MUSIC_SET_RENDER_MODE:
      d.renderMode = low16(a.p0);
      selectRenderers(d);
      return STATUS_OK;
    case MUSIC_GET_RENDER_MODE:
      return d.renderMode;
    case MUSIC_SECONDS_PLAYED:
      return secondsPlayed(d);
    case MUSIC_TAKE_VOICES_PEAK: {
      int32_t peak = d.voicesPeak;
      // Reading the peak here also restarts it at -1, whereas MUSIC_VOICES_PEAK leaves it alone.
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
      // Hands out the driver's own buffer, not a copy, so the caller must not free it or use it
      // after a close.
      return reinterpret_cast<intptr_t>(d.captureBuffer);
    case MUSIC_ORDER_POSITION:
      return d.orderPosition;
    case MUSIC_REQUEST_ORDER:
      // Only records the wish; the order position does not change here.
      d.requestedOrder = low32(a.p0);
      return STATUS_OK;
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
  // The order of these tests matters. MUSIC_CHECK needs just a handle, and MUSIC_INIT must be let
  // through while the cell is still null; other codes require a living driver.
  if (handle == nullptr) return STATUS_BAD_PARAMETER;
  if (code == MUSIC_CHECK) return STATUS_OK;
  if (code == MUSIC_INIT) return initDriver(handle, args);
  if (*handle == nullptr) return STATUS_BAD_PARAMETER;
  return driverCommand(handle, **handle, code, args);
}

void setMusicRingOps(MusicDriver& driver, const MusicRingOps* ops) {
  // Null selects the platform's ring. The table is kept by pointer, so it has to outlive its use
  // by the driver.
  driver.ring = ops != nullptr ? ops : &PLATFORM_RING;
}

}  // namespace zev
