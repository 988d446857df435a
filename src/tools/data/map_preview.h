#pragma once
// A picture of the stage map for designers: the sequence as strips of coloured cells, read from
// the bottom of the leftmost strip upward (the order the rows scroll in), each cell in the colour
// it gets in play and with a mark for what it is.

#include <cstdint>
#include <string>

#include "game/stage_map_file.h"
#include "png/png_io.h"

namespace zev::data {

struct MapPreviewOptions {
  int32_t stage = 1;        // whose level colours the cells take
  bool hidden = false;      // mirrored, with the hidden mode's colours
  int64_t first = 0;        // sequence position of the first section shown
  int64_t count = -1;       // entries shown, -1 for all up to the end
  int32_t stripRows = 128;  // rows per strip before the next strip begins
};

constexpr int32_t PREVIEW_CELL = 8;

// Returns "" or what is wrong with the options.
std::string renderMapPreview(const StageMap& map, const MapPreviewOptions& options, png::IndexedImage& image);

}  // namespace zev::data
