#pragma once
// The top of the game: boot, calibration, and the loop of service menu, notice and game.

namespace zev {

struct Board;
struct GameData;

// Returns once board.running is 0, after saving the backup data (when the loop ran) and closing
// the music.
void gameTop(Board& board, GameData& data);

}  // namespace zev
