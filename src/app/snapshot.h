#pragma once
// F12: the screen as shown kept as a picture for the player.

namespace zev {

struct Board;

// Writes the screen as a PNG file in the player's pictures folder, named by the time, and says
// where on stderr. A build without the PNG library (the browser's) keeps none: there the
// browser saves the page's picture itself.
void saveSnapshot(Board& board);

}  // namespace zev
