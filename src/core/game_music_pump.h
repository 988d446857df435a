#pragma once
// The frame presentation's call into the music: renders the next block of the stream when the
// driver is open. 0 when nothing was written.

#include <cstdint>

namespace zev {

int32_t pumpGameMusic();

}  // namespace zev
