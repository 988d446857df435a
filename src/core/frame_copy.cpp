#include "core/frame_copy.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void copyRotatedWords(const Bitmap& bm, SurfaceLock& lock, bool doubled, bool scanLines) {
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

#if defined(__SSE2__)

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Doubles every byte of v: the low half then the high half, 32 bytes.
inline void storeDoubled(uint8_t* p, __m128i v) {
  store16(p, _mm_unpacklo_epi8(v, v));
  store16(p + 16, _mm_unpackhi_epi8(v, v));
}

// r[k] holds row k of a 16 x 16 block of bytes; afterwards r[c] holds column c. Four rounds of
// the same interleave, each of twice the width, transpose the block when the rows go in with
// their index bits reversed.
inline void transpose16(__m128i r[16]) {
  static constexpr int REVERSED[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  __m128i v[16], t[16];
  for (int k = 0; k < 16; ++k) v[k] = r[REVERSED[k]];
  for (int k = 0; k < 8; ++k) {
    t[2 * k] = _mm_unpacklo_epi8(v[k], v[k + 8]);
    t[2 * k + 1] = _mm_unpackhi_epi8(v[k], v[k + 8]);
  }
  for (int k = 0; k < 8; ++k) {
    v[2 * k] = _mm_unpacklo_epi16(t[k], t[k + 8]);
    v[2 * k + 1] = _mm_unpackhi_epi16(t[k], t[k + 8]);
  }
  for (int k = 0; k < 8; ++k) {
    t[2 * k] = _mm_unpacklo_epi32(v[k], v[k + 8]);
    t[2 * k + 1] = _mm_unpackhi_epi32(v[k], v[k + 8]);
  }
  for (int k = 0; k < 8; ++k) {
    r[2 * k] = _mm_unpacklo_epi64(t[k], t[k + 8]);
    r[2 * k + 1] = _mm_unpackhi_epi64(t[k], t[k + 8]);
  }
}

// Surface row r (twice r when doubled) holds bitmap column w - 1 - r, top to bottom: each 16 x 16
// block of the bitmap is transposed in registers and its columns stored as 16 surface rows.
template <bool DOUBLED, bool SCAN_LINES>
void rotateBlocks(const Bitmap& bm, SurfaceLock& lock) {
  const int32_t w = bm.width, h = bm.height;
  const std::ptrdiff_t p = bm.pitch, pitch = lock.pitch;
  for (int32_t x0 = 0; x0 < w; x0 += 16) {
    // Column x0 + c lands on this row minus c (twice that when doubled).
    uint8_t* first = lock.originPointer + (DOUBLED ? 2 : 1) * (w - 1 - x0) * pitch;
    for (int32_t y0 = 0; y0 < h; y0 += 16) {
      const uint8_t* in = bm.pixels + y0 * p + x0;
      __m128i r[16];
      for (int k = 0; k < 16; ++k) r[k] = load16(in + k * p);
      transpose16(r);
      for (int c = 0; c < 16; ++c) {
        if (!DOUBLED) {
          store16(first - c * pitch + y0, r[c]);
        } else {
          uint8_t* out = first - 2 * c * pitch + 2 * y0;
          storeDoubled(out, r[c]);
          if (!SCAN_LINES) storeDoubled(out + pitch, r[c]);
        }
      }
    }
  }
}

void copyRotatedVector(const Bitmap& bm, SurfaceLock& lock, bool doubled, bool scanLines) {
  if (!doubled)
    rotateBlocks<false, false>(bm, lock);
  else if (scanLines)
    rotateBlocks<true, true>(bm, lock);
  else
    rotateBlocks<true, false>(bm, lock);
}

#endif

// Upright: rows as they are, or each pixel doubled into surface row 2y and, without scan lines,
// 2y + 1; in SSE2 registers when the rows are whole registers.
void copyUpright(const Bitmap& bm, SurfaceLock& lock, bool doubled, bool scanLines, bool vectors) {
  const int32_t w = bm.width, h = bm.height;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = bm.pixels + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    if (!doubled) {
      std::memcpy(lock.originPointer + static_cast<std::ptrdiff_t>(y) * lock.pitch, in,
                  static_cast<std::size_t>(bm.pitch < w ? bm.pitch : w));
      continue;
    }
    uint8_t* out = lock.originPointer + static_cast<std::ptrdiff_t>(2 * y) * lock.pitch;
#if defined(__SSE2__)
    if (vectors) {
      for (int32_t x = 0; x < w; x += 16) {
        const __m128i v = load16(in + x);
        storeDoubled(out + 2 * x, v);
        if (!scanLines) storeDoubled(out + lock.pitch + 2 * x, v);
      }
      continue;
    }
#else
    (void)vectors;
#endif
    for (int32_t x = 0; x + 4 <= w; x += 4) {
      store32(out + 2 * x, pack(in[x], in[x], in[x + 1], in[x + 1]));
      store32(out + 2 * x + 4, pack(in[x + 2], in[x + 2], in[x + 3], in[x + 3]));
    }
    if (!scanLines) std::memcpy(out + lock.pitch, out, static_cast<std::size_t>(2 * w));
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
  // The vector copies move whole blocks of 16 by 16 pixels (the game bitmap is 14 by 18 of them).
  const bool vectors = bitmap.width % 16 == 0 && bitmap.height % 16 == 0;
  if (!rotatedCopy) {
    copyUpright(bitmap, lock, doubledCopy, scanLineCopy, vectors);
    return;
  }
#if defined(__SSE2__)
  if (vectors) {
    copyRotatedVector(bitmap, lock, doubledCopy, scanLineCopy);
    return;
  }
#endif
  copyRotatedWords(bitmap, lock, doubledCopy, scanLineCopy);
}

}  // namespace zev
