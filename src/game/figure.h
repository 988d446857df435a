#pragma once
// What one sprite of the game shows, as the game keeps it. The step moves, recolours, shows and
// hides figures; drawGame copies each into its sprite before the frame is presented, so the step
// never reads a sprite back. For an entry of a pool, `shown` also says that the entry is in use.

#include <cstdint>

namespace zev {

struct Figure {
  int16_t x = 0;  // the glyph's corner on the game bitmap
  int16_t y = 0;
  uint8_t glyph = 0;
  uint8_t colour = 0;
  bool shown = false;
  bool boxed = false;       // the glyph's cell is cleared to black first (the map's cells)
  bool shadowless = false;  // drawn without its drop shadow
};

}  // namespace zev
