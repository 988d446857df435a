#pragma once
// Start-up and shutdown of the game program.

#include <cstdint>

namespace zev {

// Runs the whole program and returns its exit code.
int32_t gameMain();

// Releases what start-up created, in the reverse order of creation; what was never created is
// simply empty. Also what a test calls after running a part of the program.
void shutDownGame();

struct DisplayPlacement {
  int32_t doubled;
  int32_t originX;
  int32_t originY;
};

// Where the picture goes on a display of width x height.
DisplayPlacement placePicture(int32_t width, int32_t height, bool rotatedPicture, bool stretched);

}  // namespace zev
