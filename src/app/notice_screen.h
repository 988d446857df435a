#pragma once
// The screen before every game: a colour test card with the pacing method in use, a short
// usage notice and the version lines, then a full-screen test pattern and a wipe.

#include <cstdint>

namespace zev {

enum class Ramp { RED, GREEN, BLUE, GREY };

// The palette colour of a ramp at level 0 to 15, showing the intensity 17 * level.
uint8_t rampColour(Ramp ramp, int32_t level);

// The card's name for the pacing of a syncMethod, e.g. "VBL END SYNC" for 3 or -3, and in index
// the number shown after it; values above 3 pace by the frame clock and count as 1.
const char* pacingName(int32_t syncMethod, int32_t* index = nullptr);

struct Board;

void noticeScreen(Board& board);

}  // namespace zev
