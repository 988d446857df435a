#pragma once
// The driver's output stream: 16-bit stereo blocks kept ahead of the play position of a looping
// ring. With the host's sound device the ring has four blocks. Without one the driver opens a
// device of its own and streams through a double buffer: a ring of two blocks, where a block
// counts as returned once the play position has moved into the other one (the wave-out stream
// of systems that have such a device works the same way).

#include <cstdint>

#include "music/music_driver.h"

namespace zev {

constexpr int32_t STREAM_BLOCKS = 4;
constexpr int32_t WAVE_BLOCKS = 2;

extern const MusicRingOps PLATFORM_RING;

// Output part of initialisation: picks the path and allocates the blocks and the mix and
// capture buffers. 0, or -1 / -108.
int32_t initOutput(MusicDriver& driver, platform::SoundDevice* device);
// Stops and releases every buffer and device the output made.
void closeOutput(MusicDriver& driver);

int32_t openOutput(MusicDriver& driver, int32_t bits, int32_t stereo, uint32_t rate);
int32_t startPlayback(MusicDriver& driver);
void stopPlayback(MusicDriver& driver);
// Blocks written by this call: 1 for the priming after a start, plus 1 for the next block.
int32_t pumpOutput(MusicDriver& driver);

}  // namespace zev
