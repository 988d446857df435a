#pragma once
// The game's flow from the title to the end of each game, as states that advance one presented
// frame at a time: the title and attract cycle, the character select, the passes of a game and
// the end-of-game bookkeeping.

#include "game/game.h"

namespace zev {

// Runs the flow up to the next presented frame and makes that frame's picture.
void advanceFlow(Game& game);

}  // namespace zev
