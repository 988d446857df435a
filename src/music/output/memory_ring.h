#pragma once
// A stream ring in memory in place of the sound device: the owner moves its play position and
// takes the bytes it passes. The tests and the mixer benchmark use it with setMusicRingOps.

#include <cstdint>
#include <vector>

#include "music/output/music_output.h"

namespace zev {

struct MemoryRingDevice;

struct MemoryRing {
  MemoryRingDevice* device = nullptr;  // the device it was made on
  platform::PcmFormat format{};
  std::vector<uint8_t> bytes;
  uint32_t position = 0;
  bool playing = false;
  bool looping = false;
  int32_t locks = 0;          // locks granted so far
  bool refuseLocks = false;   // make every lock fail
};

// Stand-in for the host's sound device when the memory ring is used: its owner hands its address
// to the music (soundDevice) and sees through it the rings made on it. The wave path makes a device
// of its own (MEMORY_RING's createDevice) and releases it.
struct MemoryRingDevice {
  MemoryRing* last = nullptr;  // the most recently created ring, while it lives
  int32_t live = 0;            // rings made on it and not yet released
  bool refuseNext = false;     // makes the next createBuffer fail
};

extern const MusicRingOps MEMORY_RING;

platform::SoundDevice* soundDevice(MemoryRingDevice& device);
// The ring behind a buffer of MEMORY_RING.
MemoryRing* memoryRingOf(platform::SoundBuffer* buffer);

// Plays bytes of the ring from its position when it plays (wrapping when it loops), appending
// what it passed to out when out is given. Returns the bytes played.
uint32_t playMemoryRing(MemoryRing& ring, uint32_t bytes, std::vector<uint8_t>* out);

}  // namespace zev
