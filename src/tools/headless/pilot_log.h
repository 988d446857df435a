#pragma once
// One line per frame of play, for measuring how the pilot fares (scripts/difficulty.sh): the
// stage, the lives and the phase of the game, what is on the screen to dodge or to shoot, and
// where in the stage map's sequence the map is.

#include <cstdint>
#include <string>

#include "game/game.h"

namespace zev {

// The heading of the columns, and one frame's line (both end in a line break).
const char* pilotLogHeading();
std::string pilotLogLine(uint32_t frame, const Game& game);

}  // namespace zev
