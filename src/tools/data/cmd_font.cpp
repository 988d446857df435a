// zevdata font sheet: a contact sheet of one of the game's fonts, drawn by the game's own font
// code from the data archive, all 256 cells in several colours with their drop shadow.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/data_archive.h"
#include "graphics/font.h"
#include "png/png_io.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

// Draws a font's 256 glyphs as a 16 by 16 grid, once per colour, and saves the page as an indexed
// PNG. The sheet function first checks the font number and the colour list, then opens the archive
// and loads two fonts through loadFont: font 0 for the labels and the chosen one for the glyphs.
// It draws onto a bitmap in memory, copies the pixels into the PNG image, frees the bitmap and
// writes the file. Wrong arguments give exit code 2, later failures 1.
struct FontEntry {
  const char* name;
  int32_t size;
};

// The position in this table is the font number on the command line, so the order matters. The
// size is both the width and the height of a glyph and also sets the spacing of the sheet.
const FontEntry gameFonts[8] = {{"chartable.pxl", 8}, {"10pt.pxl", 10}, {"12pt.pxl", 12}, {"14pt.pxl", 14},
                                {"18pt.pxl", 18},     {"24pt.pxl", 24}, {"32pt.pxl", 32}, {"chartablev.pxl", 8}};

int sheetUsage() {
  std::fprintf(stderr,
               "usage: zevdata font sheet ARCHIVE FONT OUT.png [--colours C,C,...]\n"
               "  FONT is the game's font number 0 to 7; colours are palette indices\n");
  return 2;
}

// Expects a number from 0 to 7, since it indexes the table unchecked. It prints its own message on
// failure, so the caller just has to stop.
int loadFont(DataArchive& archive, int number, Font& font) {
  FileHandle file = INVALID_FILE;
  int32_t status = findEntry(archive, gameFonts[number].name, &file);
  if (status == 0)
    status = createFont(font, file, 256, gameFonts[number].size, gameFonts[number].size, FONT_GRID);
  if (status != 0)
    std::fprintf(stderr, "zevdata: font %d (%s): status %d\n", number, gameFonts[number].name, status);
  return status;
}

int sheet(const Args& args) {
  if (args.size() < 3) return sheetUsage();
  int number = std::atoi(args[1].c_str());
  // atoi stops at the first character that is not a digit and would take "3x" as 3; the search for
  // other characters refuses that.
  if (number < 0 || number > 7 || args[1].find_first_not_of("0123456789") != std::string::npos) return sheetUsage();
  std::vector<uint8_t> colours = {255, 70, 250, 220};
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] != "--colours" || i + 1 >= args.size()) return sheetUsage();
    colours.clear();
    std::string list = args[++i];
    // The loop also runs when start equals the length. That way "70," yields an empty last item,
    // and an empty list yields one too; both are refused, so at least one colour remains for the
    // sheet.
    for (std::size_t start = 0; start <= list.size();) {
      std::size_t comma = list.find(',', start);
      std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      int v = std::atoi(item.c_str());
      if (item.empty() || v < 0 || v > 255) return sheetUsage();
      colours.push_back(static_cast<uint8_t>(v));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }

  DataArchive archive;
  int32_t status = openArchive(archive, args[0].c_str(), 0, 0, 0, 0, 0);
  if (status != 0) {
    std::fprintf(stderr, "zevdata: %s: not a readable data archive (status %d)\n", args[0].c_str(), status);
    return 1;
  }
  Font labels, font;
  // The labels have their own Font object, even when font 0 is also the one being shown.
  if (loadFont(archive, 0, labels) != 0 || loadFont(archive, number, font) != 0) return 1;

  // One block of 16 x 16 cells per colour, with the row and column numbers in hex around it.
  const int cell = gameFonts[number].size + 4;
  // The left 24 pixels hold the row labels. Font 0 has cells of 12, so its block is 24 + 192 = 216
  // wide and 12 + 192 + 8 = 212 high; with four colours the page is 224 by 860.
  const int blockWidth = 24 + 16 * cell, blockHeight = 12 + 16 * cell + 8;
  const int width = blockWidth + 8, height = 12 + static_cast<int>(colours.size()) * blockHeight;
  Bitmap* page = nullptr;
  if (createBitmap(&page, static_cast<int16_t>(width), static_cast<int16_t>(height)) != 0) return 1;
  clearBitmap(page, 0);
  char title[64];
  std::snprintf(title, sizeof title, "FONT %d %s %dX%d", number, gameFonts[number].name, gameFonts[number].size,
                gameFonts[number].size);
  drawText(labels, title, page, 4, 2, 255);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    int top = 12 + static_cast<int>(k) * blockHeight;
    char heading[32];
    std::snprintf(heading, sizeof heading, "COLOUR %d", colours[k]);
    drawText(labels, heading, page, 4, static_cast<int16_t>(top + 2), 250);
    for (int c = 0; c < 16; ++c) {
      char digit[2] = {"0123456789ABCDEF"[c], 0};
      // Labels are 8 pixels wide, so half of the remaining cell width centres them over the
      // column.
      drawText(labels, digit, page, static_cast<int16_t>(24 + c * cell + (cell - 8) / 2), static_cast<int16_t>(top + 12 - 1),
               126);
    }
    for (int r = 0; r < 16; ++r) {
      char row[4];
      // The row label is the code of the row's first glyph: row 4 reads "40" and row 10 reads
      // "A0". Adding the column gives the glyph, so row 4, column 1 is 4 * 16 + 1 = 65.
      std::snprintf(row, sizeof row, "%X0", r);
      int y = top + 20 + r * cell;
      drawText(labels, row, page, 4, static_cast<int16_t>(y + (cell - 8) / 2), 126);
      for (int c = 0; c < 16; ++c) {
        int x = 24 + c * cell;
        fillRect(page, x, y, x + cell - 1, y + cell - 1, 1);
        drawGlyphShadow(font, static_cast<uint8_t>(r * 16 + c), page, static_cast<int16_t>(x + 2),
                        static_cast<int16_t>(y + 2), colours[k]);
      }
    }
  }
  png::IndexedImage image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels[static_cast<std::size_t>(y) * width + x] = page->pixels[y * page->pitch + x];
  freeBitmap(page);
  std::string error = png::writeIndexed(args[2], image, png::gamePalette());
  if (!error.empty()) {
    std::fprintf(stderr, "zevdata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// The subcommand word is removed here, so sheet finds the archive at args[0].
int fontCommand(const Args& args) {
  if (!args.empty() && args[0] == "sheet") return sheet(Args(args.begin() + 1, args.end()));
  return sheetUsage();
}

}  // namespace zev::data
