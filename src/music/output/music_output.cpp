/*
 * Keeps a looping sound ring filled with rendered blocks, on the host's device or on one of the
 * driver's own. initOutput fixes the path and openOutput makes the ring. Starting only sets the
 * playing flag: the first pumpOutput afterwards sees it differ from lastPlaying, fills two blocks
 * and sets the ring going. Later pumps write at most one block each, so the host has to keep
 * pumping for the music to go on.
 */
#include "music/output/music_output.h"

#include <cstring>

#include "common/memory.h"
#include "common/status.h"

namespace zev {

namespace {

platform::SoundDevice* createOwnDevice() { return platform::createSoundDevice(nullptr); }

platform::PcmFormat streamFormat(uint32_t rate) {
  // The ring is 16-bit stereo whatever bits and stereo openOutput was given, and the rate loses
  // its fraction: 0xAC440000 becomes 44100.
  return platform::PcmFormat{2, 16, rate >> 16};
}

void fillStreamBlock(MusicDriver& d, int32_t block) {
  platform::SoundLock lock{};
  if (d.ring->lock(d.streamBuffer, static_cast<uint32_t>(block * d.blockBytes),
                   static_cast<uint32_t>(d.blockBytes), lock) != STATUS_OK) {
    // Without the lock nothing is rendered, so the song does not move on for this block.
    return;
  }
  if (lock.part1 != nullptr) {
    // A frame is two 16-bit samples, 4 bytes, so 4096 locked bytes take 1024 frames.
    renderBlock(d, reinterpret_cast<int16_t*>(lock.part1), static_cast<int32_t>(lock.bytes1 / 4));
  }
  if (lock.part2 != nullptr) {
    renderBlock(d, reinterpret_cast<int16_t*>(lock.part2), static_cast<int32_t>(lock.bytes2 / 4));
  }
  d.ring->unlock(d.streamBuffer, lock);
}

// Queues a rendered wave block: copies it into its half of the ring, which starts playing from
// that block when it stood still.
void writeWaveBlock(MusicDriver& d, int32_t block) {
  platform::SoundLock lock{};
  uint32_t offset = static_cast<uint32_t>(block * d.blockBytes);
  if (d.ring->lock(d.waveRing, offset, static_cast<uint32_t>(d.blockBytes), lock) != STATUS_OK) {
    return;
  }
  const auto* source = reinterpret_cast<const uint8_t*>(d.waveBlocks[block]);
  if (lock.part1 != nullptr) std::memcpy(lock.part1, source, lock.bytes1);
  if (lock.part2 != nullptr) std::memcpy(lock.part2, source + lock.bytes1, lock.bytes2);
  d.ring->unlock(d.waveRing, lock);
  // In priming, block 0 finds the ring still and starts it at offset 0; block 1 then finds it
  // playing and is only copied in.
  if (!d.ring->playing(d.waveRing)) {
    d.ring->setPosition(d.waveRing, offset);
    d.ring->play(d.waveRing, true);
  }
}

void fillWaveBlock(MusicDriver& d, int32_t block) {
  // Rendering goes to the driver's own memory first, so the ring is locked just for the copy.
  renderBlock(d, d.waveBlocks[block], d.blockFrames);
  writeWaveBlock(d, block);
}

void fillBlock(MusicDriver& d, int32_t block) {
  if (d.outputPath == OutputPath::HostDevice) {
    fillStreamBlock(d, block);
  } else {
    fillWaveBlock(d, block);
  }
}

// A wave block is back once the ring has stopped or plays the other block.
bool waveBlockDone(MusicDriver& d, int32_t block) {
  if (!d.ring->playing(d.waveRing)) return true;
  uint32_t position = 0;
  // An unknown position counts as not done, so a block that may be sounding is not overwritten.
  if (d.ring->position(d.waveRing, position) != STATUS_OK) return false;
  // With blocks of 4096 bytes, position 5000 lies in block 1: block 0 is done, block 1 is not.
  return static_cast<int32_t>(position / static_cast<uint32_t>(d.blockBytes)) != block;
}

void resetWaveDevice(MusicDriver& d) {
  if (d.waveRing != nullptr) d.ring->stop(d.waveRing);
}

}  // namespace

// Entries match the fields of MusicRingOps by position, so a call added there needs the same place
// here.
const MusicRingOps PLATFORM_RING = {
    createOwnDevice,
    platform::releaseSoundDevice,
    platform::setOutputFormat,
    platform::createSoundBuffer,
    platform::releaseSoundBuffer,
    platform::lockSoundBuffer,
    platform::unlockSoundBuffer,
    platform::playSoundBuffer,
    platform::stopSoundBuffer,
    platform::setSoundBufferPosition,
    platform::soundBufferPosition,
    platform::soundBufferPlaying,
};

int32_t initOutput(MusicDriver& d, platform::SoundDevice* device) {
  if (d.ring == nullptr) d.ring = &PLATFORM_RING;
  d.hostDevice = device;
  if (device != nullptr) {
    d.outputPath = OutputPath::HostDevice;
    d.blockCount = STREAM_BLOCKS;
    // The shared device has one output format, set at each open; nothing to create here.
    d.primaryBuffer = true;
  } else {
    d.outputPath = OutputPath::OwnDevice;
    d.blockCount = WAVE_BLOCKS;
    for (int16_t*& block : d.waveBlocks) {
      block = static_cast<int16_t*>(allocZeroed(sizeof(int16_t) * 2 * static_cast<std::size_t>(d.blockFrames)));
      if (block == nullptr) return STATUS_NO_MEMORY;
    }
  }
  return STATUS_OK;
}

// The ring is stopped while its buffer still exists, and buffers go before the device they were
// made on. Pointers are cleared, so a second close releases nothing twice. The host's device is
// not released here.
void closeOutput(MusicDriver& d) {
  if (d.ring == nullptr) d.ring = &PLATFORM_RING;
  stopPlayback(d);
  if (d.streamBuffer != nullptr) d.ring->releaseBuffer(d.streamBuffer);
  d.streamBuffer = nullptr;
  if (d.waveRing != nullptr) d.ring->releaseBuffer(d.waveRing);
  d.waveRing = nullptr;
  if (d.waveDevice != nullptr) d.ring->releaseDevice(d.waveDevice);
  d.waveDevice = nullptr;
  for (int16_t*& block : d.waveBlocks) {
    freeZeroed(block);
    block = nullptr;
  }
  d.primaryBuffer = false;
}

int32_t openOutput(MusicDriver& d, int32_t bits, int32_t stereo, uint32_t rate) {
  stopPlayback(d);
  if (int32_t status = beginOpen(d, bits, rate); status != STATUS_OK) return status;

  const platform::PcmFormat format = streamFormat(rate);
  const uint32_t ringBytes = static_cast<uint32_t>(d.blockBytes * d.blockCount);
  if (d.outputPath == OutputPath::HostDevice) {
    if (d.streamBuffer != nullptr) d.ring->releaseBuffer(d.streamBuffer);
    d.streamBuffer = nullptr;
    if (d.ring->createBuffer(d.hostDevice, format, ringBytes, &d.streamBuffer) != STATUS_OK ||
        d.streamBuffer == nullptr) {
      d.streamBuffer = nullptr;
      return STATUS_FAILED;
    }
    if (d.ring->setOutputFormat(d.hostDevice, format) != STATUS_OK) return STATUS_FAILED;
  } else {
    if (d.waveDevice == nullptr) {
      d.waveDevice = d.ring->createDevice();
      if (d.waveDevice == nullptr) return STATUS_FAILED;
    }
    if (d.waveRing == nullptr &&
        (d.ring->createBuffer(d.waveDevice, format, ringBytes, &d.waveRing) != STATUS_OK ||
         d.waveRing == nullptr)) {
      d.waveRing = nullptr;
      return STATUS_FAILED;
    }
    resetWaveDevice(d);
  }

  // Reached only once the ring is in place; each failure above returns before it.
  finishOpen(d, bits, stereo, rate);
  return STATUS_OK;
}

int32_t startPlayback(MusicDriver& d) {
  if (d.playing) return STATUS_OK;
  if (!d.opened) return STATUS_NOT_OPEN;
  // Playing starts even when the reopen fails: the blocks then stay silent.
  if (d.ended) openOutput(d, d.outputBits, d.outputStereo, d.outputRate);
  d.playing = 1;
  return STATUS_OK;
}

void stopPlayback(MusicDriver& d) {
  if (!d.playing) return;
  if (d.outputPath == OutputPath::HostDevice) {
    if (d.streamBuffer != nullptr) d.ring->stop(d.streamBuffer);
    // The flag is cleared before the pump, which then only records the change in lastPlaying, so
    // that the next start primes again. With the flag still set, the pump would go on to fill
    // blocks.
    d.playing = 0;
    pumpOutput(d);
  } else {
    resetWaveDevice(d);
    d.playing = 0;
  }
}

int32_t pumpOutput(MusicDriver& d) {
  int32_t count = 0;
  if ((d.playing & 1) != d.lastPlaying) {
    if (d.playing) {
      fillBlock(d, 0);
      fillBlock(d, 1);
      d.currentBlock = 1;
      // The two primed blocks count as one.
      count = 1;
      if (d.outputPath == OutputPath::HostDevice && d.streamBuffer != nullptr) {
        d.ring->setPosition(d.streamBuffer, 0);
        d.ring->play(d.streamBuffer, true);
      }
    }
    d.lastPlaying = d.playing & 1;
  }
  if (!d.playing) return count;
  if (d.outputPath == OutputPath::HostDevice) {
    uint32_t position = 0;
    if (d.streamBuffer == nullptr || d.ring->position(d.streamBuffer, position) != STATUS_OK) {
      return count;
    }
    int32_t playBlock = static_cast<int32_t>(position / static_cast<uint32_t>(d.blockBytes));
    // With four blocks and the position still in block 0, the priming pump goes on to write block
    // 2 and the next pump block 3. Then next is (3 + 1) % 4 = 0, the block being played, and pumps
    // write nothing until the position leaves it.
    int32_t next = (d.currentBlock + 1) % d.blockCount;
    if (next != playBlock) {
      fillBlock(d, next);
      d.currentBlock = next;
      ++count;
    }
  } else {
    // The candidate is the block not written last: 0 after priming, refilled once the position has
    // reached block 1.
    int32_t block = d.currentBlock == 1 ? 0 : 1;
    if (waveBlockDone(d, block)) {
      d.currentBlock = block;
      fillBlock(d, block);
      ++count;
    }
  }
  return count;
}

}  // namespace zev
