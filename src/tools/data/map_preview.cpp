/*
 * Draws a stage map as an indexed picture made of vertical strips. renderMapPreview works in two
 * passes: the first assigns each sequence entry a strip and a height within it, which gives the
 * picture size, and the second paints the gutter marks and the cells. Painting goes through
 * Canvas, which clips at the picture's edges, so the drawing code needs no bounds tests of its
 * own. Map rows count upward from the bottom of a strip while picture rows count downward, and the
 * second pass converts between them.
 */
#include "tools/data/map_preview.h"

#include <algorithm>
#include <array>

namespace zev::data {
namespace {

// Sizes in pixels. A strip takes GUTTER for the labels, STRIP for the cells and GAP before the
// next one; MARGIN lies above and below.
constexpr int32_t GUTTER = 22;
constexpr int32_t GAP = 6;
constexpr int32_t MARGIN = 4;
constexpr int32_t STRIP = MAP_COLUMNS * PREVIEW_CELL;
// 268435456 pixels, which at one byte each is also the memory limit of the picture.
constexpr int64_t MAX_PIXELS = int64_t{1} << 28;

// These are indices into the game palette, not brightness values.
constexpr uint8_t GUTTER_COLOUR = 1;
constexpr uint8_t SECTION_LINE_COLOUR = 6;
constexpr uint8_t BLOCK_TICK_COLOUR = 126;
constexpr uint8_t POSITION_COLOUR = 7;
constexpr uint8_t ID_COLOUR = 255;
constexpr uint8_t RESTART_COLOUR = 250;
constexpr uint8_t MISSING_COLOUR = 220;
constexpr uint8_t BONUS_MARK_COLOUR = 250;

using Mark = std::array<const char*, 5>;
// Marks are 5 x 5 and drawn one pixel in from the cell corner, which centres them in the 7 x 7
// filled area.
constexpr Mark BLOCK_MARK = {"#####", "#...#", "#...#", "#...#", "#####"};
constexpr Mark HARD_MARK = {"#...#", "#...#", "#####", "#...#", "#...#"};
constexpr Mark BONUS_MARK = {"..#..", ".###.", "#####", ".###.", "..#.."};
constexpr Mark SLOW_MARK = {"#####", "..#..", "..#..", "..#..", "..#.."};
constexpr Mark FAST_MARK = {"#####", "#....", "####.", "#....", "#...."};
constexpr Mark TARGET_MARK = {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"};

// The index is the digit itself; each glyph is five rows of three pixels.
constexpr std::array<std::array<const char*, 5>, 10> DIGITS = {{
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"}, {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"},
    {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"},
}};

// Holds a reference, so the image must outlive it and have its size and pixels set before anything
// is drawn.
struct Canvas {
  png::IndexedImage& image;
  void put(int32_t x, int32_t y, uint8_t colour) {
    // The clipping for every shape below, as they all draw through put.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
        colour;
  }
  void fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) put(x + i, y + j, colour);
  }
  void pattern(int32_t x, int32_t y, const Mark& mark, uint8_t colour) {
    for (int32_t j = 0; j < 5; ++j)
      for (int32_t i = 0; i < 5; ++i)
        if (mark[static_cast<std::size_t>(j)][i] == '#') put(x + i, y + j, colour);
  }
  // Digits 3 x 5 with one pixel between; (x, y) is the top left.
  void number(int32_t x, int32_t y, int64_t value, uint8_t colour) {
    // value must not be negative: a '-' has no glyph and would index outside DIGITS.
    std::string text = std::to_string(value);
    for (char c : text) {
      const auto& glyph = DIGITS[static_cast<std::size_t>(c - '0')];
      for (int32_t j = 0; j < 5; ++j)
        for (int32_t i = 0; i < 3; ++i)
          if (glyph[static_cast<std::size_t>(j)][i] == '#') put(x + i, y + j, colour);
      x += 4;
    }
  }
};

// Black marks on light cells, white on dark ones.
uint8_t markColour(uint8_t fill, const std::array<png::Rgb, 256>& palette) {
  const png::Rgb& c = palette[fill];
  // The weights add up to 1000, so 110 * 1000 stands for a brightness of 110 out of 255. White
  // gives 255000 and takes colour 0; pure red gives 76245 and takes colour 255.
  int32_t light = 299 * c.red + 587 * c.green + 114 * c.blue;
  return light > 110 * 1000 ? 0 : 255;
}

// Paints nothing for an empty cell, leaving the background that the picture was cleared to. Other
// cells get their level colour, and a mark if their kind has one.
void drawCell(Canvas& canvas, int32_t x, int32_t y, uint8_t code, const LevelColours& colours,
              const std::array<png::Rgb, 256>& palette) {
  CellLook look = cellLook(code);
  if (look.kind == CellKind::EMPTY) return;
  uint8_t colour = cellColour(code, colours);
  const int32_t inner = PREVIEW_CELL - 1;  // one pixel of black between cells
  // Rubble is a checkerboard without a mark, which sets it apart from solid cells of the same
  // colour.
  if (look.kind == CellKind::RUBBLE) {
    for (int32_t j = 0; j < inner; ++j)
      for (int32_t i = 0; i < inner; ++i)
        if ((i + j) % 2 == 0) canvas.put(x + i, y + j, colour);
    return;
  }
  canvas.fill(x, y, inner, inner, colour);
  uint8_t ink = markColour(colour, palette);
  switch (look.kind) {
    case CellKind::BLOCK: canvas.pattern(x + 1, y + 1, BLOCK_MARK, ink); break;
    case CellKind::HARD_BLOCK: canvas.pattern(x + 1, y + 1, HARD_MARK, ink); break;
    case CellKind::BONUS: canvas.pattern(x + 1, y + 1, BONUS_MARK, BONUS_MARK_COLOUR); break;
    case CellKind::SLOW_TURRET: canvas.pattern(x + 1, y + 1, SLOW_MARK, ink); break;
    case CellKind::FAST_TURRET: canvas.pattern(x + 1, y + 1, FAST_MARK, ink); break;
    case CellKind::TARGET: canvas.pattern(x + 1, y + 1, TARGET_MARK, ink); break;
    // Kinds without a mark stay a plain filled square.
    default: break;
  }
}

// One sequence entry with its place in the picture. entry keeps its sign, which marks a restart
// point, and section points to data owned elsewhere, so it must not outlive the map.
struct Placed {
  int64_t position;
  int16_t entry;
  const MapSection* section;
  bool missing;
  int32_t strip;
  int32_t bottomRow;  // rows below this section in its strip
};

}  // namespace

std::string renderMapPreview(const StageMap& map, const MapPreviewOptions& options, png::IndexedImage& image) {
  const int64_t length = static_cast<int64_t>(map.sequence.size());
  if (map.sections.empty() || length == 0) return "the map has no sections or no sequence";
  if (options.first < 0 || options.first >= length)
    return "the first position must be from 0 to " + std::to_string(length - 1);
  if (options.stripRows < 1) return "a strip needs at least one row";
  // Any negative count means the rest of the sequence, and a larger one is cut to it: with 50
  // entries, first 40 and count 20 show 10.
  int64_t count = options.count < 0 ? length - options.first : std::min(options.count, length - options.first);
  if (count < 1) return "nothing to show";

  std::vector<Placed> placed;
  int32_t tallest = 0;
  // The result of findMapSection is used without a null test, here and below, so it has to give
  // some section even for an id the map lacks. The test for an empty section list above is part of
  // that.
  for (int64_t p = options.first; p < options.first + count; ++p)
    tallest = std::max<int32_t>(tallest, findMapSection(map, map.sequence[static_cast<std::size_t>(p)])->height);
  // A strip is at least as tall as the tallest section shown, so no section is ever split, even if
  // that exceeds the requested rows.
  const int64_t stripRows = std::max<int64_t>(options.stripRows, tallest);
  int32_t strip = 0;
  int64_t used = 0;
  int64_t highest = 0;
  for (int64_t p = options.first; p < options.first + count; ++p) {
    int16_t entry = map.sequence[static_cast<std::size_t>(p)];
    const MapSection* section = findMapSection(map, entry);
    // A section with another id than the one asked for is a substitute; it is drawn all the same,
    // but its number gets the warning colour.
    bool missing = section->id != std::abs(int32_t{entry});
    // With strips of 128 rows and 120 in use, a section of 16 rows would reach 136, so it opens
    // the next strip at row 0.
    if (used > 0 && used + section->height > stripRows) {
      ++strip;
      used = 0;
    }
    placed.push_back({p, entry, section, missing, strip, static_cast<int32_t>(used)});
    used += section->height;
    highest = std::max(highest, used);
  }

  const int64_t strips = strip + 1;
  const int64_t width = strips * (GUTTER + STRIP + GAP) + GAP;
  const int64_t height = highest * PREVIEW_CELL + 2 * MARGIN;
  // Tested in 64 bits, before the sizes are narrowed to 32 bits and the memory is taken.
  if (width * height > MAX_PIXELS) return "the picture would be too large; show fewer entries with --count";
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.pixels.assign(static_cast<std::size_t>(width * height), 0);

  Canvas canvas{image};
  const auto palette = png::gamePalette();
  const LevelColours colours = levelColours(options.stage, options.hidden);
  const int32_t floor = image.height - MARGIN;  // the bottom edge of every strip
  for (int32_t s = 0; s < strips; ++s)
    canvas.fill(GAP + s * (GUTTER + STRIP + GAP), MARGIN, GUTTER, image.height - 2 * MARGIN, GUTTER_COLOUR);

  for (const Placed& p : placed) {
    const int32_t left = GAP + p.strip * (GUTTER + STRIP + GAP);
    const int32_t bottom = floor - p.bottomRow * PREVIEW_CELL;  // just below the section's row 0
    const int32_t rows = p.section->height;
    const int32_t top = bottom - rows * PREVIEW_CELL;
    // Drawn over the gutter fill, so the order matters: a bar along the whole section marks a
    // restart point.
    if (p.entry < 0) canvas.fill(left, top, 2, rows * PREVIEW_CELL, RESTART_COLOUR);
    canvas.fill(left, bottom - 1, GUTTER, 1, SECTION_LINE_COLOUR);
    // Starts at the second block, as the section line already marks row 0.
    for (int32_t row = MAP_BLOCK_ROWS; row < rows; row += MAP_BLOCK_ROWS)
      canvas.fill(left + GUTTER - 5, bottom - row * PREVIEW_CELL - 1, 5, 1, BLOCK_TICK_COLOUR);
    // A missing section outranks a restart point when both apply.
    uint8_t idColour = p.missing ? MISSING_COLOUR : p.entry < 0 ? RESTART_COLOUR : ID_COLOUR;
    // The id takes the five pixel rows from bottom - 8 and the position those from bottom - 15, so
    // two free rows lie between them and the section line stays visible.
    canvas.number(left + 4, bottom - 8, std::abs(int32_t{p.entry}), idColour);
    canvas.number(left + 4, bottom - 15, p.position, POSITION_COLOUR);

    for (int32_t row = 0; row < rows; ++row) {
      // Row 0 covers the 8 pixel rows just above bottom, hence the + 1.
      const int32_t y = bottom - (row + 1) * PREVIEW_CELL;
      for (int32_t column = 0; column < MAP_COLUMNS; ++column) {
        // The hidden mode reads each row right to left.
        int32_t from = options.hidden ? MAP_COLUMNS - 1 - column : column;
        uint8_t code = sectionCell(*p.section, row, from);
        drawCell(canvas, left + GUTTER + column * PREVIEW_CELL, y, code, colours, palette);
      }
    }
  }
  return {};
}

}  // namespace zev::data
