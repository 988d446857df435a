#pragma once
// The sound devices of a backend mixed into one stream in chunks of a fixed size, as a sound
// card's callback would take them: each device's mixer mixes the chunk, and the devices are
// summed with saturation. Play positions therefore move in chunk steps, and what the game reads
// of them depends only on which chunks have been mixed, not on when.

#include <cstdint>
#include <vector>

#include "platform/common/mixer.h"

namespace zev::platform {

struct ChunkMixing {
  std::vector<Mixer*> mixers;  // one per open device, in the order they were opened
  int32_t chunkFrames = 1024;
  int64_t mixedFrames = 0;     // since the stream began: always a whole number of chunks
  std::vector<int16_t> chunk;
  std::vector<int16_t> deviceChunk;
};

// Mixes the next chunk of every device into m.chunk.
void mixOneChunk(ChunkMixing& m);

// Mixes every whole chunk that ends at or before frame `upTo` of the stream, handing each to
// sink(samples, frames) (frames * 2 samples, left then right). With no device and no one
// wanting the samples, the chunks are only counted.
template <typename Sink>
void mixChunksUpTo(ChunkMixing& m, int64_t upTo, Sink&& sink, bool wantsSamples) {
  if (upTo <= m.mixedFrames) return;
  const int64_t due = (upTo - m.mixedFrames) / m.chunkFrames;
  if (due == 0) return;
  if (m.mixers.empty() && !wantsSamples) {
    m.mixedFrames += due * m.chunkFrames;
    return;
  }
  for (int64_t i = 0; i < due; ++i) {
    mixOneChunk(m);
    sink(m.chunk.data(), static_cast<uint32_t>(m.chunkFrames));
    m.mixedFrames += m.chunkFrames;
  }
}

}  // namespace zev::platform
