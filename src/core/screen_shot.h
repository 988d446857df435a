#pragma once
// F12 on any screen: the screen as shown, as a PNG file in the player's pictures folder.

namespace zev {

struct Board;

// Named by the local time ("zev-YYYYMMDD-HHMMSS.png", a number added when that is taken); the
// file's path, or why it could not be written, goes to stderr.
void saveScreenShot(Board& board);

}  // namespace zev
