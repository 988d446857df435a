#pragma once
// Start-up and shutdown of the game program.

#include <cstdint>

namespace zev {

struct Board;
struct GameData;

// Runs the whole program on an empty board and game data, and returns its exit code. Start-up
// fills the board, the boot loads the game data, and shutdown empties the board again, so the
// caller only gives them a place to live (zevheadless looks at the board between frames).
int32_t gameMain(Board& board, GameData& data);

// Releases what start-up created, in the reverse order of creation; what was never created is
// simply empty. Also what a test calls after running a part of the program.
void shutDownGame(Board& board);

struct DisplayPlacement {
  int32_t doubled;
  int32_t originX;
  int32_t originY;
};

// Where the picture goes on a display of width x height.
DisplayPlacement placePicture(int32_t width, int32_t height, bool rotatedPicture, bool stretched);

}  // namespace zev
