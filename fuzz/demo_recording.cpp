// The demo recording reader over arbitrary bytes: a status for every input, never a read past
// the bytes or a write past the frames; what loads must be the input's own bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "app/boot_sequence.h"
#include "common/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  uint32_t seed = 0;
  uint8_t frames[zev::PLAYBACK_FRAMES] = {};
  int32_t status = zev::loadDemoRecording(std::span(data, size), seed, frames);
  if (status == zev::STATUS_OK && std::memcmp(frames, data + 4, zev::PLAYBACK_FRAMES) != 0) __builtin_trap();
  if (status != zev::STATUS_OK && size >= zev::DEMO_RECORDING_SIZE) __builtin_trap();
  return 0;
}
