#pragma once
// An 8-bit picture shown in a 32-bit window: where it lands (scaled, aspect kept, centred), and
// its rows put through the palette and scaled there (nearest pixel). The plan of a size is made
// once: a whole multiple is a straight expansion (each source pixel through the palette once and
// written N times), any other scale reads a column map made with the plan.

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace zev::platform {

// The picture's place in the window, in window pixels.
struct PictureFit {
  int32_t x, y, width, height;
};

// The largest whole multiple of the picture that fits, when that is 2 or more; otherwise (a
// picture more than half the window's size) the window filled with the aspect kept, as a monitor
// switched to that mode would; a window smaller than the picture shrinks it to fit. Centred.
PictureFit fitPicture(int32_t width, int32_t height, int32_t windowWidth, int32_t windowHeight);

struct PictureScaler {
  int32_t sourceWidth = 0, sourceHeight = 0;
  int32_t width = 0, height = 0;  // the scaled picture
  int32_t factor = 0;             // the whole multiple in both directions, 0 for any other scale
  // First output column of each source column and first output row of each source row, one more
  // entry than there are source columns or rows (the end).
  std::vector<int32_t> columnStart, rowStart;
  // The source column of each output column (not for a whole multiple).
  std::vector<int32_t> columns;
  std::vector<uint32_t> converted;  // scratch: one source row through the palette
  std::vector<uint32_t> row;        // scratch: one output row
};

// Plans the scale of a sourceWidth x sourceHeight picture to width x height; nothing is redone
// when the sizes are those of the plan already.
void planScale(PictureScaler& scaler, int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height);

// Source rows and columns [top, bottom) x [left, right) through the palette and scaled into out:
// the scaled picture's first pixel of the output row where source row `top` begins (pitch in
// bytes). A source row equal to the one above it in
// that span is not converted again: its output rows are copies.
void scaleRows(PictureScaler& scaler, const uint8_t* pixels, int32_t pitch, const uint32_t colours[256],
               uint8_t* out, int32_t outPitch, int32_t top, int32_t bottom, int32_t left, int32_t right);

// The part of a picture to draw: rows [top, bottom), and within them the columns [left, right);
// whole: all of it, with the palette and the window's black around it.
struct PictureChange {
  int32_t top = 0, bottom = 0, left = 0, right = 0;
  bool whole = false;
};

// The first and one past the last byte in which two rows of width bytes differ; false when none.
bool rowDifference(const uint8_t* a, const uint8_t* b, int32_t width, int32_t& left, int32_t& right);

// How a window's 32-bit pixels hold a colour.
struct PixelLayout {
  uint32_t redShift = 16, greenShift = 8, blueShift = 0;
  uint32_t alpha = 0xFF000000u;  // bits always set
};

// A 32-bit window that shows an 8-bit picture: the scale's plan and the palette in the window's
// pixels.
struct WindowPicture {
  PictureScaler scaler;
  uint32_t colours[256] = {};
};

// The window's pixels that a drawing changed.
struct WindowRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Draws a change of a picture (pixelsWidth x pixelsHeight, its palette used on a whole change) into
// a window of width x height pixels, fitted by fitPicture; a whole change also fills the rest of
// the window with black. Returns the rectangle of the window it wrote.
WindowRect drawChange(WindowPicture& picture, const uint8_t* pixels, int32_t pixelsPitch, int32_t pixelsWidth,
                      int32_t pixelsHeight, const PaletteEntry* palette, const PictureChange& change,
                      uint8_t* window, int32_t pitch, int32_t width, int32_t height, const PixelLayout& layout);

}  // namespace zev::platform
