#include "app/play_game.h"

namespace zev {

// TEMPORARY STAND-IN until the game proper is written: returns at once, as if the player had
// asked for the service menu from the title screen.
void playGame(Board&, GameData&) {}

}  // namespace zev
