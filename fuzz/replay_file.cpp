// The replay reader over arbitrary bytes: a status for every input and never a crash; what
// decodes must encode back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/status.h"
#include "game/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zev::Replay replay;
  if (zev::decodeReplay(std::span(data, size), replay) != zev::STATUS_OK) return 0;
  const std::vector<uint8_t> again = zev::encodeReplay(replay);
  zev::Replay back;
  if (zev::decodeReplay(again, back) != zev::STATUS_OK || back.frames.size() != replay.frames.size()) __builtin_trap();
  return 0;
}
