#pragma once
// A stream ring in memory in place of the sound device: the owner moves its play position and
// takes the bytes it passes. The tests and the mixer benchmark use it with setMusicRingOps.

#include <cstdint>
#include <vector>

#include "music/output/music_output.h"

namespace zev {

struct MemoryRing {
  platform::PcmFormat format{};
  std::vector<uint8_t> bytes;
  uint32_t position = 0;
  bool playing = false;
  bool looping = false;
  int32_t locks = 0;          // locks granted so far
  bool refuseLocks = false;   // make every lock fail
};

extern const MusicRingOps MEMORY_RING;

// Stand-in for the host's sound device when the memory ring is used.
platform::SoundDevice* memoryRingDevice();

// The ring behind a buffer of MEMORY_RING, the most recently created one, and how many exist.
MemoryRing* memoryRingOf(platform::SoundBuffer* buffer);
MemoryRing* lastMemoryRing();
int32_t liveMemoryRings();
// Makes the next createBuffer fail.
void refuseNextMemoryRing();

// Plays bytes of the ring from its position when it plays (wrapping when it loops), appending
// what it passed to out when out is given. Returns the bytes played.
uint32_t playMemoryRing(MemoryRing& ring, uint32_t bytes, std::vector<uint8_t>* out);

}  // namespace zev
