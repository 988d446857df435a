#pragma once
// The game proper: title, character select and the passes of a game. Returns when the player
// asks for the service menu or when the program is quitting.

namespace zev {

struct Board;
struct GameData;

void playGame(Board& board, GameData& data);

}  // namespace zev
