// The engine's half of the driver: making and freeing it, its reset, the sequencer's side of an
// open, and the settings the host changes. The output library builds its commands on these, and
// an offline renderer uses them on a driver without output.
#include "common/memory.h"
#include "common/status.h"
#include "music/music_driver.h"

namespace zev {

// Arguments are checked before the first allocation, and the out pointer is written only once the
// engine is complete, so a failed call leaves the caller's pointer as it was. The block length
// must be a multiple of 16 from 16 to 1048576.
int32_t createEngine(MusicDriver** out, int32_t channels, int32_t blockFrames, uint32_t seed) {
  if (channels > MAX_CHANNELS) return STATUS_TOO_MANY_CHANNELS;
  if (channels < 1 || blockFrames < 1 || blockFrames % 16 != 0) return STATUS_BAD_PARAMETER;
  // A block must fit the byte counts of the output.
  if (blockFrames > (1 << 20)) return STATUS_BAD_PARAMETER;

  auto* d = static_cast<MusicDriver*>(allocZeroed(sizeof(MusicDriver)));
  if (d == nullptr) return STATUS_NO_MEMORY;
  d->blockFrames = blockFrames;
  // Four bytes per frame: two 16-bit values. 1024 frames make 4096 bytes.
  d->blockBytes = blockFrames * 4;
  const std::size_t blockValues = 2 * static_cast<std::size_t>(blockFrames);
  d->mixBuffer = static_cast<int32_t*>(allocZeroed(sizeof(int32_t) * blockValues));
  d->captureBuffer = static_cast<int16_t*>(allocZeroed(sizeof(int16_t) * blockValues));
  d->channelCount = static_cast<uint32_t>(channels);
  d->channels = static_cast<SynthChannel*>(allocZeroed(sizeof(SynthChannel) * static_cast<std::size_t>(channels)));
  // One test covers the three allocations. The tables are loaded only when all of them succeeded,
  // because || stops at the first true operand.
  if (d->mixBuffer == nullptr || d->captureBuffer == nullptr || d->channels == nullptr ||
      loadConstantTables(*d) != STATUS_OK) {
    destroyEngine(d);
    return STATUS_NO_MEMORY;
  }
  d->randomSeed = seed;
  d->randomIncrement = 0x2021;
  d->renderMode = 0;
  selectRenderers(*d);
  // Needs channelCount and channels in place, since the reset walks them to enable each one.
  resetEngine(*d);
  d->stepTablesValid = false;
  *out = d;
  return STATUS_OK;
}

// The driver itself goes last because it holds the other pointers. The attached song is not freed
// here and stays the caller's.
void destroyEngine(MusicDriver* d) {
  if (d == nullptr) return;
  freeMusicTables(d->tables);
  freeZeroed(d->channels);
  freeZeroed(d->mixBuffer);
  freeZeroed(d->captureBuffer);
  freeZeroed(d);
}

// Song, tuning, tempo scale and output format survive a reset. With opened false, beginPlaying
// refuses until the next open.
void resetEngine(MusicDriver& d) {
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

// Only the pointer is kept. A null song is accepted here and makes the next beginOpen return
// STATUS_NO_PLACE.
void attachSong(MusicDriver& d, Song* song) {
  d.song = song;
  d.opened = false;
  d.ended = false;
  d.fading = false;
  d.stepTablesValid = false;
}

int32_t beginOpen(MusicDriver& d, int32_t bits, uint32_t rate) {
  // The old rate must be compared here, before finishOpen overwrites it. The flags below are
  // cleared ahead of the checks, so a failed open leaves the engine closed.
  if (rate != d.outputRate) d.stepTablesValid = false;
  d.opened = false;
  d.ended = false;
  d.fading = false;
  if (d.song == nullptr) return STATUS_NO_PLACE;
  if (!d.song->ready) return STATUS_SONG_NOT_READY;
  if (bits != 8 && bits != 16) return STATUS_BAD_PARAMETER;
  return STATUS_OK;
}

// Checks nothing itself and relies on beginOpen having returned STATUS_OK. The rate is stored
// before the rates and step tables are worked out, and opened is set last.
void finishOpen(MusicDriver& d, int32_t bits, int32_t stereo, uint32_t rate) {
  selectRenderers(d);
  d.outputBits = static_cast<int16_t>(bits);
  d.outputStereo = static_cast<int16_t>(stereo);
  d.outputRate = rate;
  d.playing = 0;
  startSong(d);
  updateRates(d);
  if (!d.stepTablesValid) buildStepTables(d);
  for (uint32_t i = 0; i < d.channelCount; ++i) resetChannel(d, d.channels[i]);
  clearMix(d, d.blockFrames);
  d.opened = true;
}

int32_t openSong(MusicDriver& d, int32_t bits, int32_t stereo, uint32_t rate) {
  int32_t status = beginOpen(d, bits, rate);
  if (status == STATUS_OK) finishOpen(d, bits, stereo, rate);
  return status;
}

int32_t beginPlaying(MusicDriver& d) {
  if (!d.opened) return STATUS_NOT_OPEN;
  d.playing = 1;
  return STATUS_OK;
}

void setUserVolume(MusicDriver& d, int32_t volume) {
  d.userVolume = volume;
  updateMasterVolume(d);
}

void setFadeStep(MusicDriver& d, int32_t step) { d.fadeStep = step; }

void setTuning(MusicDriver& d, int32_t tuning) {
  if (tuning == d.tuning) return;
  d.tuning = tuning;
  d.stepTablesValid = false;
  // Without a song or a rate there is nothing to build from yet; the cleared flag then makes
  // finishOpen build the tables.
  if (d.song != nullptr && d.outputRate != 0) buildStepTables(d);
}

void setTempoScale(MusicDriver& d, int32_t scale) {
  // Neither the scale nor the tempo may reach updateRates as 0.
  d.tempoScale = scale == 0 ? 1 : scale;
  if (d.tempo == 0) d.tempo = 125;
  updateRates(d);
}

void requestOrder(MusicDriver& d, int32_t orderPosition) { d.requestedOrder = orderPosition; }

void setRenderMode(MusicDriver& d, int16_t mode) {
  d.renderMode = mode;
  selectRenderers(d);
}

void setChannelEnabled(MusicDriver& d, int32_t channel, uint16_t enabled) {
  if (channel >= 0 && static_cast<uint32_t>(channel) < d.channelCount) d.channels[channel].enabled = enabled;
}

int32_t secondsPlayed(const MusicDriver& d) {
  // The rate is 16.16 fixed point, so 0xAC440000 with blocks of 1024 frames gives 0x2B1100: 43
  // whole blocks a second and a fraction of 0x1100.
  uint32_t blockRate = d.outputRate / static_cast<uint32_t>(d.blockFrames);
  uint32_t whole = blockRate >> 16;
  uint32_t fraction = blockRate & 0xFFFF;
  // Less than one block a second counts as 0 and would otherwise divide by zero below.
  if (whole == 0) return 0;
  uint32_t blocks = static_cast<uint32_t>(d.blocksPlayed);
  uint32_t seconds = blocks / whole;
  if (fraction != 0) seconds += ((blocks / fraction) >> 16) & 0xFFFF;
  return static_cast<int32_t>(seconds);
}

}  // namespace zev
