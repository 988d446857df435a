/*
 * Mixes the first device straight into the chunk and adds the others from a scratch buffer;
 * mixChunksUpTo advances mixedFrames.
 */
#include "platform/common/chunk_mixing.h"

#include <algorithm>

namespace zev::platform {

void mixOneChunk(ChunkMixing& m) {
  const auto frames = static_cast<uint32_t>(m.chunkFrames);
  m.chunk.resize(std::size_t{frames} * MIX_CHANNELS);
  m.deviceChunk.resize(m.chunk.size());
  // Without mixers the loop below never runs, and this alone keeps the previous chunk from
  // repeating.
  std::fill(m.chunk.begin(), m.chunk.end(), int16_t{0});
  for (std::size_t d = 0; d < m.mixers.size(); ++d) {
    mixerMix(*m.mixers[d], d == 0 ? m.chunk.data() : m.deviceChunk.data(), frames);
    if (d == 0) continue;
    // Clamping after each device makes order matter: 30000 + 10000 - 10000 ends at 22767.
    for (std::size_t k = 0; k < m.chunk.size(); ++k)
      m.chunk[k] = static_cast<int16_t>(std::clamp(int32_t{m.chunk[k]} + m.deviceChunk[k], -32768, 32767));
  }
}

}  // namespace zev::platform
