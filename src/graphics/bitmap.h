#pragma once
// 8-bit indexed pictures with a mask plane. A masked draw puts down, for every byte,
// (source AND mask) OR (destination AND NOT mask): mask 255 draws, 0 keeps, anything else mixes
// bit by bit. Rows are padded to a multiple of 4 bytes.

#include <cstddef>
#include <cstdint>

namespace zev {

struct Bitmap {
  int16_t pitch;   // bytes per row: width rounded up to a multiple of 4
  int16_t rows;    // rows allocated, equal to height
  int16_t width;
  int16_t height;
  uint8_t* pixels;  // pitch * rows palette indices, top row first
  uint8_t* mask;    // same layout
};

// 0 and the bitmap in out; STATUS_BAD_PARAMETER for a size below 1 (out untouched);
// STATUS_NO_MEMORY when memory runs out (out set to none). Plane contents are unspecified.
int32_t createBitmap(Bitmap** out, int16_t width, int16_t height);
void freeBitmap(Bitmap* bitmap);

void clearBitmap(Bitmap* bitmap, uint8_t colour);
void fillMask(Bitmap* bitmap, uint8_t value);
// Fills x1 <= x < x2, y1 <= y < y2 after clamping to the bitmap; reversed corners fill nothing.
void fillRect(Bitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
void putPixel(Bitmap* bitmap, int32_t x, int32_t y, uint8_t colour);
void replaceColour(Bitmap* bitmap, uint8_t from, uint8_t to);
void invertPixels(Bitmap* bitmap);
void swapPlanes(Bitmap* bitmap);
// Clears the mask wherever the pixel equals key; other mask bytes keep their value.
void maskFromKey(Bitmap* bitmap, uint8_t key);

// Draw the whole source with its top-left pixel at (x, y) of the destination, clipped. Both read
// only the source's planes and write only the destination's pixel plane. A bitmap may be drawn
// onto itself: rows are processed from the top.
void blitMasked(const Bitmap* source, Bitmap* destination, int32_t x, int32_t y);
void blitCopy(const Bitmap* source, Bitmap* destination, int32_t x, int32_t y);

}  // namespace zev
