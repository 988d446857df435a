#pragma once
// The top of the game: boot, calibration, and the loop of service menu, notice and game.

namespace zev {

void gameTop();

}  // namespace zev
