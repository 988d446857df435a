#pragma once
// Zero-filled blocks for the records the format readers and the music driver build field by
// field: every field starts at 0 or none, as those records expect.

#include <cstddef>
#include <cstdlib>

namespace zev {

// A zero-filled block (released with freeZeroed), or none. A request of 0 bytes still gives a
// block, so that none always means out of memory.
inline void* allocZeroed(std::size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
inline void freeZeroed(void* block) { std::free(block); }

}  // namespace zev
