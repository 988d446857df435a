#pragma once
// Copying the 224 x 288 game bitmap into the locked drawing surface in the configured geometry.

#include <cstdint>

#include "graphics/bitmap.h"
#include "platform/display.h"

namespace zev {

// The locked drawing surface during one frame.
struct SurfaceLock {
  uint8_t* base = nullptr;
  int32_t pitch = 0;
  int32_t width = 0;
  uint8_t* originPointer = nullptr;  // base + originY * pitch + originX
  int16_t originY = 0;
  int16_t originX = 0;
  platform::Surface* surface = nullptr;
  int32_t height = 0;  // rows of the surface, so no copy can run past its end
};

// -50 without a lock record, -1 when the lock fails; the origin starts at (0, 0).
int32_t lockSurface(SurfaceLock* lock, platform::Surface* surface);
void setLockOrigin(SurfaceLock& lock, int32_t x, int32_t y);
void unlockSurface(SurfaceLock& lock);

enum class CopyVariant {
  UprightSingle,
  UprightDoubled,
  UprightScanLines,  // doubled, odd rows never written
  RotatedSingle,     // a quarter turn anticlockwise: the bitmap's top edge becomes the left edge
  RotatedDoubled,
  RotatedScanLines,
};

CopyVariant chooseCopyVariant(bool rotated, bool doubled, bool scanLines);

// Copies the bitmap to the lock's origin; copies nothing when the picture would not fit.
void copyPicture(const Bitmap& bitmap, SurfaceLock& lock, CopyVariant variant);

}  // namespace zev
