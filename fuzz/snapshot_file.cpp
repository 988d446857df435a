// The snapshot reader over arbitrary bytes: a status for every input and never a crash; what
// decodes must encode back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/status.h"
#include "core/run_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  zev::RunSnapshot snapshot;
  if (zev::decodeSnapshot(std::span(data, size), snapshot) != zev::STATUS_OK) return 0;
  const std::vector<uint8_t> again = zev::encodeSnapshot(snapshot);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
  return 0;
}
