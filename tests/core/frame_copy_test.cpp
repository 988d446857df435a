/*
 * Tests copyPicture on plain memory in place of a display surface. A patterned bitmap is copied
 * into a Target filled with 0xEE, after setLockOrigin has placed the picture, and the bytes are
 * compared with the position worked out for each pixel. Bytes still at 0xEE show what the copy
 * left alone, which covers the skipped scan lines, the surroundings and surfaces that are too
 * small.
 */
#include "core/frame_copy.h"

#include <gtest/gtest.h>
#include <vector>

namespace zev {
namespace {

// A surface held in a vector, with a lock describing it. The lock points into the vector of the
// same object, so use a Target where it was built: the lock of a copy would still write into the
// original.
struct Target {
  int32_t width, height;
  std::vector<uint8_t> pixels;
  SurfaceLock lock;
  Target(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0xEE) {
    lock.base = pixels.data();
    lock.pitch = w;
    lock.width = w;
    lock.height = h;
    lock.originPointer = pixels.data();
  }
  uint8_t at(int32_t x, int32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Neighbouring pixels differ by 7 across and 13 down, modulo 256, so a picture shifted by one
// pixel does not compare equal. The caller frees the bitmap.
Bitmap* patternBitmap() {
  Bitmap* b = nullptr;
  createBitmap(&b, 224, 288);
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 224; ++x) b->pixels[y * b->pitch + x] = static_cast<uint8_t>(x * 7 + y * 13 + 1);
  return b;
}

// Every variant against the per-pixel rule it stands for.
TEST(FrameCopy, EveryVariantPutsEachPixelWhereTheGeometrySays) {
  Bitmap* b = patternBitmap();
  struct Case {
    CopyVariant variant;
    int32_t ox, oy;
    bool rotated, doubled, scanLines;
  } cases[] = {
      {CopyVariant::UprightSingle, 208, 96, false, false, false},
      {CopyVariant::UprightDoubled, 176, 12, false, true, false},
      {CopyVariant::UprightScanLines, 176, 12, false, true, true},
      {CopyVariant::RotatedSingle, 16, 8, true, false, false},
      {CopyVariant::RotatedDoubled, 32, 16, true, true, false},
      {CopyVariant::RotatedScanLines, 32, 16, true, true, true},
  };
  for (const auto& c : cases) {
    // Both sizes leave a margin round the largest picture, so the probes after the loops stay
    // inside the surface.
    Target t(c.rotated ? 640 : 800, c.rotated ? 480 : 600);
    setLockOrigin(t.lock, c.ox, c.oy);
    copyPicture(*b, t.lock, c.variant);
    int s = c.doubled ? 2 : 1;
    bool ok = true;
    for (int y = 0; y < 288 && ok; ++y)
      for (int x = 0; x < 224 && ok; ++x) {
        uint8_t v = b->pixels[y * b->pitch + x];
        // Turned, bitmap row y becomes screen column y and the right edge comes out on top. With
        // origin (32, 16) and doubling, bitmap (0, 0) lands at x 32, y 16 + 2 * 223 = 462.
        int sx = c.ox + s * (c.rotated ? y : x);
        int sy = c.oy + s * (c.rotated ? 223 - x : y);
        for (int dy = 0; dy < s; ++dy)
          for (int dx = 0; dx < s; ++dx) {
            // With scan lines only the upper row of each pair is written; the lower keeps its
            // filler.
            uint8_t want = (c.scanLines && dy == 1) ? 0xEE : v;
            if (t.at(sx + dx, sy + dy) != want) {
              ADD_FAILURE() << "variant " << static_cast<int>(c.variant) << " at bitmap (" << x << "," << y << ")";
              // Ends the scan after the first wrong bitmap pixel, which would otherwise be
              // followed by thousands of failures.
              ok = false;
            }
          }
      }
    // Nothing outside the picture is touched.
    int pw = (c.rotated ? 288 : 224) * s, ph = (c.rotated ? 224 : 288) * s;
    // Probes just left of the top row, just right of the bottom row and just below the first
    // column. For the first case these are (207, 96), (432, 383) and (208, 384).
    EXPECT_EQ(t.at(c.ox - 1, c.oy), 0xEE);
    EXPECT_EQ(t.at(c.ox + pw, c.oy + ph - 1), 0xEE);
    EXPECT_EQ(t.at(c.ox, c.oy + ph), 0xEE);
  }
  freeBitmap(b);
}

// The copy is all or nothing: a picture that does not fit is not clipped. In the last case 40 +
// 288 = 328 columns exceed 320, although the 224 rows would fit in 240.
TEST(FrameCopy, ASurfaceTooSmallForThePictureGetsNothing) {
  Bitmap* b = patternBitmap();
  struct Case {
    CopyVariant variant;
    int32_t w, h, ox, oy;
  } cases[] = {
      {CopyVariant::UprightSingle, 200, 300, 0, 0},   // pitch below one row
      {CopyVariant::UprightDoubled, 400, 600, 0, 0},  // pitch below a doubled row
      {CopyVariant::UprightSingle, 320, 240, 0, 0},   // too few rows
      {CopyVariant::RotatedSingle, 320, 240, 40, 0},  // the origin pushes it out
  };
  for (const auto& c : cases) {
    Target t(c.w, c.h);
    setLockOrigin(t.lock, c.ox, c.oy);
    copyPicture(*b, t.lock, c.variant);
    EXPECT_TRUE(std::all_of(t.pixels.begin(), t.pixels.end(), [](uint8_t v) { return v == 0xEE; }))
        << static_cast<int>(c.variant) << " " << c.w << "x" << c.h;
  }
  freeBitmap(b);
}

}  // namespace
}  // namespace zev
