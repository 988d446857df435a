#pragma once
// The stage map file "zev.map": a sequence of section ids and the sections of ground cells the
// field scrolls over. Loaded once at boot and kept for the whole run.

#include <cstdint>
#include <span>
#include <vector>

namespace zev {

// Opened by its plain name, relative to the working directory (the program's folder).
constexpr const char* STAGE_MAP_FILE = "zev.map";

constexpr uint8_t STAGE_MAP_MAGIC[4] = {'Z', 'M', 'A', 'P'};
constexpr uint32_t STAGE_MAP_HEADER_SIZE = 24;
constexpr uint32_t MAP_SECTION_HEADER_SIZE = 14;
// The byte that makes the next sequence byte a restart point.
constexpr uint8_t SEQUENCE_RESTART_ESCAPE = 0xF0;

constexpr int32_t MAP_COLUMNS = 15;
// The boss phase stops the map only where a section's row number is a multiple of this.
constexpr int32_t MAP_BLOCK_ROWS = 16;
// Codes above this behave as this one.
constexpr uint8_t MAX_CELL_CODE = 29;

struct MapSection {
  uint16_t id = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  // width * height cell codes, row after row; row 0 is the first to scroll in at the top.
  std::vector<uint8_t> cells;
};

struct StageMap {
  // A positive entry names the section to play next; a negative entry names section -entry and
  // marks a restart point.
  std::vector<int16_t> sequence;
  std::vector<MapSection> sections;  // never empty once loaded
};

// Reads and decodes the map file. Returns 0; the system's error number when the file cannot be
// opened; STATUS_READ_FAILED when it ends early or a read fails; STATUS_BAD_FORMAT for a wrong
// magic or a map without sections; STATUS_NO_PLACE when the sequence length is below 1;
// STATUS_NO_MEMORY; STATUS_BAD_PARAMETER when a check value or a decompressed length does not
// match or the compressed data is damaged. On failure map is left as it was.
int32_t loadStageMap(StageMap& map, const char* path = STAGE_MAP_FILE);

// The same decoding over bytes already in memory.
int32_t decodeStageMap(std::span<const uint8_t> bytes, StageMap& map);

// The section a sequence entry plays: the first with id |entry|, else the first section (null
// only for a map with no sections).
const MapSection* findMapSection(const StageMap& map, int32_t entry);

// The cell code at a row and column, 0 (empty) outside the section.
uint8_t sectionCell(const MapSection& section, int32_t row, int32_t column);

// What the cell codes show as.
enum class CellKind : uint8_t {
  EMPTY,
  SCENERY,      // solid: shots pass over it
  RUBBLE,
  BLOCK,        // 1 hit point, 5 points
  HARD_BLOCK,   // 3 hit points, 50 points, blinks
  BONUS,        // looks like scenery until hit, then scores the bonus value
  SLOW_TURRET,  // fires, 5 points
  FAST_TURRET,  // fires, no points
  TARGET,       // 1 hit point, no points
};

constexpr int8_t FIXED_COLOUR = -1;

struct CellLook {
  CellKind kind;
  uint8_t glyph;   // in the map cell layer's font
  int8_t slot;     // 0 the level default colour, 1 to 5 a level colour slot, FIXED_COLOUR
  uint8_t colour;  // with FIXED_COLOUR
};

CellLook cellLook(uint8_t code);

// The level colours of stage n (n + 18 in hidden mode): slot[0] is the default colour, slot[1]
// to slot[5] the five level slots.
struct LevelColours {
  uint8_t slot[6];
};

LevelColours levelColours(int32_t stage, bool hidden);

// The colour a freshly built cell shows with these level colours.
uint8_t cellColour(uint8_t code, const LevelColours& colours);

}  // namespace zev
