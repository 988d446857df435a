/*
 * Backs the MusicRingOps calls with a plain byte vector, so the output code can run without sound
 * hardware. createBuffer makes a ring on a device, lock hands out pointers into its bytes, and
 * playMemoryRing takes the hardware's part by advancing the play position. A device must outlive
 * its rings, since releaseBuffer updates its count.
 */
#include "music/output/memory_ring.h"

#include <new>

#include "common/status.h"

namespace zev {

namespace {

platform::SoundBuffer* asBuffer(MemoryRing* ring) { return reinterpret_cast<platform::SoundBuffer*>(ring); }
MemoryRingDevice* deviceOf(platform::SoundDevice* device) { return reinterpret_cast<MemoryRingDevice*>(device); }

platform::SoundDevice* createDevice() {
  auto* device = new (std::nothrow) MemoryRingDevice;
  return device ? soundDevice(*device) : nullptr;
}
// Deletes the device, so this is for those from createDevice; one lent through soundDevice stays
// its owner's.
void releaseDevice(platform::SoundDevice* device) { delete deviceOf(device); }
int32_t setFormat(platform::SoundDevice*, const platform::PcmFormat&) { return STATUS_OK; }

int32_t createBuffer(platform::SoundDevice* handle, const platform::PcmFormat& format, uint32_t bytes,
                     platform::SoundBuffer** out) {
  MemoryRingDevice* device = deviceOf(handle);
  if (device == nullptr) return STATUS_BAD_PARAMETER;
  // One refusal uses up the flag, so the following attempt can succeed.
  if (device->refuseNext) {
    device->refuseNext = false;
    return STATUS_FAILED;
  }
  auto* ring = new (std::nothrow) MemoryRing;
  if (ring == nullptr) return STATUS_NO_MEMORY;
  ring->device = device;
  ring->format = format;
  ring->bytes.assign(bytes, 0);
  device->last = ring;
  ++device->live;
  *out = asBuffer(ring);
  return STATUS_OK;
}

void releaseBuffer(platform::SoundBuffer* buffer) {
  MemoryRing* ring = memoryRingOf(buffer);
  if (ring == nullptr) return;
  // Releasing an older ring leaves last alone; releasing the newest clears it, and no earlier ring
  // takes its place.
  if (ring->device->last == ring) ring->device->last = nullptr;
  --ring->device->live;
  delete ring;
}

int32_t lock(platform::SoundBuffer* buffer, uint32_t offset, uint32_t bytes,
             platform::SoundLock& out) {
  MemoryRing* ring = memoryRingOf(buffer);
  out = {};
  if (ring->refuseLocks) return STATUS_FAILED;
  const auto size = static_cast<uint32_t>(ring->bytes.size());
  if (bytes == 0) bytes = size;
  if (offset >= size || bytes > size) return STATUS_BAD_PARAMETER;
  out.part1 = ring->bytes.data() + offset;
  // A span past the end wraps: with 4096 bytes, offset 3072 and length 2048, part1 gets 1024 bytes
  // at 3072 and part2 the first 1024. The offset is below size here, so the subtraction cannot
  // underflow.
  out.bytes1 = bytes <= size - offset ? bytes : size - offset;
  if (out.bytes1 < bytes) {
    out.part2 = ring->bytes.data();
    out.bytes2 = bytes - out.bytes1;
  }
  ++ring->locks;
  return STATUS_OK;
}

int32_t unlock(platform::SoundBuffer*, const platform::SoundLock&) { return STATUS_OK; }

int32_t play(platform::SoundBuffer* buffer, bool looping) {
  MemoryRing* ring = memoryRingOf(buffer);
  ring->playing = true;
  ring->looping = looping;
  return STATUS_OK;
}

int32_t stop(platform::SoundBuffer* buffer) {
  memoryRingOf(buffer)->playing = false;
  return STATUS_OK;
}

int32_t setPosition(platform::SoundBuffer* buffer, uint32_t byteOffset) {
  MemoryRing* ring = memoryRingOf(buffer);
  // Keeps the position inside the bytes, which playMemoryRing relies on when it indexes them.
  if (byteOffset >= ring->bytes.size()) return STATUS_BAD_PARAMETER;
  ring->position = byteOffset;
  return STATUS_OK;
}

int32_t position(platform::SoundBuffer* buffer, uint32_t& byteOffset) {
  byteOffset = memoryRingOf(buffer)->position;
  return STATUS_OK;
}

bool playing(platform::SoundBuffer* buffer) { return memoryRingOf(buffer)->playing; }

}  // namespace

const MusicRingOps MEMORY_RING = {
    createDevice, releaseDevice, setFormat, createBuffer, releaseBuffer, lock,
    unlock,       play,          stop,      setPosition,  position,      playing,
};

platform::SoundDevice* soundDevice(MemoryRingDevice& device) {
  return reinterpret_cast<platform::SoundDevice*>(&device);
}

MemoryRing* memoryRingOf(platform::SoundBuffer* buffer) {
  return reinterpret_cast<MemoryRing*>(buffer);
}


uint32_t playMemoryRing(MemoryRing& ring, uint32_t bytes, std::vector<uint8_t>* out) {
  uint32_t played = 0;
  const auto size = static_cast<uint32_t>(ring.bytes.size());
  while (played < bytes && ring.playing && size > 0) {
    if (out != nullptr) out->push_back(ring.bytes[ring.position]);
    ++played;
    // A looping ring goes on from 0, another stops there: with 8 bytes, position 6 and 4
    // requested, the one that does not loop plays 2 and returns 2.
    if (++ring.position >= size) {
      ring.position = 0;
      if (!ring.looping) ring.playing = false;
    }
  }
  return played;
}

}  // namespace zev
