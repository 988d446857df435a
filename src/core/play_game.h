#pragma once
// The play loop: one frame of controls, one step of the game, its picture, one presented frame.
// Returns when the player asks for the service menu or when the program is quitting.

namespace zev {

void playGame();

}  // namespace zev
