#pragma once
// Automatic choice of the frame pacing: counts the frames shown in three seconds while every
// frame waits for the end of the vertical blank under a drawing load, and keeps the vertical
// blank when that comes close to 60 frames per second, the frame clock otherwise.

#include <cstdint>

namespace zev {

constexpr uint32_t CALIBRATION_MILLISECONDS = 3000;

// The pacing chosen for frames shown in elapsed milliseconds: -SYNC_VBL_END (vertical blank end,
// chosen automatically) for 0.058 <= frames / ms < 0.062, else -SYNC_CLOCK (frame clock, chosen
// automatically).
int32_t syncMethodForRate(uint32_t frames, uint32_t milliseconds);

struct Board;

// Changes board.syncMethod for the rest of the run; leaves overlayRestore at 1 and the sprite
// layers hidden. The load sprites are placed with the board's random generator.
void calibrateSync(Board& board);

}  // namespace zev
