#include "core/frame_copy.h"

#include <cstring>

#include "common/status.h"

namespace zev {
namespace {

inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Four pixels a, b, c, d in memory order as one word, whatever the host's byte order.
inline uint32_t pack(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  uint8_t bytes[4] = {a, b, c, d};
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

void copyUpright(const Bitmap& bm, SurfaceLock& lock, bool doubled, bool scanLines) {
  const int32_t w = bm.width, h = bm.height;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = bm.pixels + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    if (!doubled) {
      std::memcpy(lock.originPointer + static_cast<std::ptrdiff_t>(y) * lock.pitch, in,
                  static_cast<std::size_t>(bm.pitch < w ? bm.pitch : w));
      continue;
    }
    uint8_t* out = lock.originPointer + static_cast<std::ptrdiff_t>(2 * y) * lock.pitch;
    for (int32_t x = 0; x + 4 <= w; x += 4) {
      store32(out + 2 * x, pack(in[x], in[x], in[x + 1], in[x + 1]));
      store32(out + 2 * x + 4, pack(in[x + 2], in[x + 2], in[x + 3], in[x + 3]));
    }
    if (!scanLines) std::memcpy(out + lock.pitch, out, static_cast<std::size_t>(2 * w));
  }
}

void copyRotated(const Bitmap& bm, SurfaceLock& lock, bool doubled, bool scanLines) {
  const int32_t w = bm.width, h = bm.height, p = bm.pitch;
  // Surface row r (scaled by 2 when doubled) holds bitmap column w - 1 - r, top to bottom. The
  // bitmap is walked in bands of 16 columns so that only 16 surface rows are written at a time,
  // four bitmap rows at once, and each column of four (two when doubled) becomes one word.
  const int32_t step = doubled ? 2 : 4;
  constexpr int32_t BAND = 16;
  for (int32_t x0 = 0; x0 < w; x0 += BAND) {
    const int32_t x1 = x0 + BAND < w ? x0 + BAND : w;
    for (int32_t y = 0; y + step <= h; y += step) {
      const uint8_t* r0 = bm.pixels + static_cast<std::ptrdiff_t>(y) * p;
      const uint8_t* r1 = r0 + p;
      for (int32_t x = x0; x < x1; ++x) {
        int32_t row = w - 1 - x;
        if (!doubled) {
          const uint8_t* r2 = r1 + p;
          const uint8_t* r3 = r2 + p;
          store32(lock.originPointer + static_cast<std::ptrdiff_t>(row) * lock.pitch + y,
                  pack(r0[x], r1[x], r2[x], r3[x]));
        } else {
          uint8_t* out = lock.originPointer + static_cast<std::ptrdiff_t>(2 * row) * lock.pitch + 2 * y;
          uint32_t v = pack(r0[x], r0[x], r1[x], r1[x]);
          store32(out, v);
          if (!scanLines) store32(out + lock.pitch, v);
        }
      }
    }
  }
}

}  // namespace

int32_t lockSurface(SurfaceLock* lock, platform::Surface* surface) {
  if (!lock) return STATUS_BAD_PARAMETER;
  platform::SurfaceLockInfo info{};
  if (!surface || platform::lockSurface(surface, info) != STATUS_OK) return STATUS_FAILED;
  lock->base = info.pixels;
  lock->pitch = info.pitch;
  lock->width = info.width;
  lock->height = info.height;
  lock->originPointer = info.pixels;
  lock->originX = lock->originY = 0;
  lock->surface = surface;
  return STATUS_OK;
}

void setLockOrigin(SurfaceLock& lock, int32_t x, int32_t y) {
  lock.originX = static_cast<int16_t>(x);
  lock.originY = static_cast<int16_t>(y);
  lock.originPointer = lock.base + static_cast<std::ptrdiff_t>(y) * lock.pitch + x;
}

void unlockSurface(SurfaceLock& lock) {
  if (lock.surface) platform::unlockSurface(lock.surface);
  lock.surface = nullptr;
  lock.base = nullptr;
  lock.originPointer = nullptr;
}

CopyVariant chooseCopyVariant(bool rotated, bool doubled, bool scanLines) {
  if (rotated)
    return !doubled ? CopyVariant::RotatedSingle : scanLines ? CopyVariant::RotatedScanLines : CopyVariant::RotatedDoubled;
  return !doubled ? CopyVariant::UprightSingle : scanLines ? CopyVariant::UprightScanLines : CopyVariant::UprightDoubled;
}

void copyPicture(const Bitmap& bitmap, SurfaceLock& lock, CopyVariant variant) {
  if (!lock.base || !bitmap.pixels) return;
  const bool rotatedCopy = variant >= CopyVariant::RotatedSingle;
  const bool doubledCopy = variant != CopyVariant::UprightSingle && variant != CopyVariant::RotatedSingle;
  const bool scanLineCopy = variant == CopyVariant::UprightScanLines || variant == CopyVariant::RotatedScanLines;
  const int32_t scale = doubledCopy ? 2 : 1;
  const int32_t outWidth = (rotatedCopy ? bitmap.height : bitmap.width) * scale;
  const int32_t outHeight = (rotatedCopy ? bitmap.width : bitmap.height) * scale;
  // Nothing is copied into a surface that cannot hold the picture at its origin.
  if (lock.pitch < outWidth || lock.originX < 0 || lock.originY < 0 ||
      lock.originX + outWidth > lock.pitch || lock.originY + outHeight > lock.height)
    return;
  if (rotatedCopy)
    copyRotated(bitmap, lock, doubledCopy, scanLineCopy);
  else
    copyUpright(bitmap, lock, doubledCopy, scanLineCopy);
}

}  // namespace zev
