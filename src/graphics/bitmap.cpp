#include "graphics/bitmap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/status.h"

namespace zev {
namespace {

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

std::size_t planeBytes(const Bitmap* b) {
  return static_cast<std::size_t>(b->pitch) * static_cast<std::size_t>(b->rows);
}

// One row of a plain copy, four pixels per word. Rows narrower than a word go as a 16-bit and/or
// an 8-bit column; a wider row that is not a whole number of words ends with one more word
// aligned to its last four bytes (copying those bytes twice gives the same result).
inline void copyRow(uint8_t* d, const uint8_t* s, int32_t w) {
  if (w >= 4) {
    int32_t i = 0;
    for (; i + 4 <= w; i += 4) store32(d + i, load32(s + i));
    if (i < w) store32(d + w - 4, load32(s + w - 4));
    return;
  }
  int32_t i = 0;
  if (w & 2) {
    store16(d, load16(s));
    i = 2;
  }
  if (w & 1) d[i] = s[i];
}

inline void maskRow(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t w) {
  if (w >= 4) {
    int32_t i = 0;
    for (; i + 4 <= w; i += 4) {
      uint32_t mm = load32(m + i);
      store32(d + i, (load32(s + i) & mm) | (load32(d + i) & ~mm));
    }
    if (i < w) {
      int32_t j = w - 4;
      uint32_t mm = load32(m + j);
      store32(d + j, (load32(s + j) & mm) | (load32(d + j) & ~mm));
    }
    return;
  }
  int32_t i = 0;
  if (w & 2) {
    uint16_t mm = load16(m);
    store16(d, static_cast<uint16_t>((load16(s) & mm) | (load16(d) & ~mm)));
    i = 2;
  }
  if (w & 1) d[i] = static_cast<uint8_t>((s[i] & m[i]) | (d[i] & ~m[i]));
}

struct Clip {
  int32_t srcX, srcY, dstX, dstY, width, height;
};

// The clipping rule shared by both blits; false when nothing is visible. Worked in 64 bits so that
// positions near the ends of the 32-bit range cannot overflow.
bool clip(const Bitmap* source, const Bitmap* destination, int32_t x, int32_t y, Clip& c) {
  const int64_t sw = source->width, sh = source->height;
  const int64_t dw = destination->width, dh = destination->height;
  if (x >= dw || y >= dh) return false;
  if (x < 0 && -int64_t{x} >= sw) return false;
  if (y < 0 && -int64_t{y} >= sh) return false;
  // From here every value lies within the two bitmaps' sizes.
  int64_t srcX = 0, dstX = x, width = sw;
  if (x < 0) {
    srcX = -int64_t{x};
    width = sw + x;
    dstX = 0;
  }
  if (x + sw - dw > 0) width -= x + sw - dw;
  int64_t srcY = 0, dstY = y, height = sh;
  if (y < 0) {
    srcY = -int64_t{y};
    height = sh + y;
    dstY = 0;
  }
  if (y + sh - dh > 0) height -= y + sh - dh;
  if (width <= 0 || height <= 0) return false;
  c = {static_cast<int32_t>(srcX), static_cast<int32_t>(srcY), static_cast<int32_t>(dstX),
       static_cast<int32_t>(dstY), static_cast<int32_t>(width), static_cast<int32_t>(height)};
  return true;
}

}  // namespace

int32_t createBitmap(Bitmap** out, int16_t width, int16_t height) {
  if (width < 1 || height < 1) return STATUS_BAD_PARAMETER;
  auto* b = new (std::nothrow) Bitmap{};
  if (!b) {
    *out = nullptr;
    return STATUS_NO_MEMORY;
  }
  b->width = width;
  b->height = height;
  b->pitch = static_cast<int16_t>((width + 3) & ~3);
  b->rows = height;
  b->pixels = static_cast<uint8_t*>(std::malloc(planeBytes(b)));
  b->mask = b->pixels ? static_cast<uint8_t*>(std::malloc(planeBytes(b))) : nullptr;
  if (!b->pixels || !b->mask) {
    freeBitmap(b);
    *out = nullptr;
    return STATUS_NO_MEMORY;
  }
  *out = b;
  return 0;
}

void freeBitmap(Bitmap* bitmap) {
  if (!bitmap) return;
  std::free(bitmap->mask);
  std::free(bitmap->pixels);
  delete bitmap;
}

void clearBitmap(Bitmap* bitmap, uint8_t colour) {
  std::memset(bitmap->pixels, colour, planeBytes(bitmap));
}

void fillMask(Bitmap* bitmap, uint8_t value) { std::memset(bitmap->mask, value, planeBytes(bitmap)); }

void fillRect(Bitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
  auto clampTo = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  x1 = clampTo(x1, bitmap->width);
  x2 = clampTo(x2, bitmap->width);
  y1 = clampTo(y1, bitmap->height);
  y2 = clampTo(y2, bitmap->height);
  if (x2 < x1) x2 = x1;
  if (y2 < y1) y2 = y1;
  if (x1 == x2 || y1 == y2) return;
  for (int32_t y = y1; y < y2; ++y)
    std::memset(bitmap->pixels + static_cast<std::ptrdiff_t>(y) * bitmap->pitch + x1, colour,
                static_cast<std::size_t>(x2 - x1));
}

void putPixel(Bitmap* bitmap, int32_t x, int32_t y, uint8_t colour) {
  auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
  if (sx < 0 || sx >= bitmap->width || sy < 0 || sy >= bitmap->height) return;
  bitmap->pixels[sy * bitmap->pitch + sx] = colour;
}

void replaceColour(Bitmap* bitmap, uint8_t from, uint8_t to) {
  uint8_t* p = bitmap->pixels;
  const std::size_t n = planeBytes(bitmap);
  for (std::size_t i = 0; i < n; ++i) p[i] = p[i] == from ? to : p[i];
}

void invertPixels(Bitmap* bitmap) {
  uint8_t* p = bitmap->pixels;
  const std::size_t n = planeBytes(bitmap);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

void swapPlanes(Bitmap* bitmap) {
  uint8_t* a = bitmap->pixels;
  uint8_t* b = bitmap->mask;
  const std::size_t n = planeBytes(bitmap);
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

void maskFromKey(Bitmap* bitmap, uint8_t key) {
  const uint8_t* p = bitmap->pixels;
  uint8_t* m = bitmap->mask;
  const std::size_t n = planeBytes(bitmap);
  for (std::size_t i = 0; i < n; ++i) m[i] = p[i] == key ? 0 : m[i];
}

void blitMasked(const Bitmap* source, Bitmap* destination, int32_t x, int32_t y) {
  Clip c;
  if (!clip(source, destination, x, y, c)) return;
  const uint8_t* s = source->pixels + c.srcY * source->pitch + c.srcX;
  const uint8_t* m = source->mask + c.srcY * source->pitch + c.srcX;
  uint8_t* d = destination->pixels + c.dstY * destination->pitch + c.dstX;
  // Drawing a bitmap onto itself within the same rows must read each byte before it is
  // overwritten, exactly as the byte-by-byte rule does.
  const bool sameRows = source == destination && c.srcY == c.dstY;
  for (int32_t row = 0; row < c.height; ++row) {
    if (sameRows) {
      for (int32_t i = 0; i < c.width; ++i)
        d[i] = static_cast<uint8_t>((s[i] & m[i]) | (d[i] & ~m[i]));
    } else {
      maskRow(d, s, m, c.width);
    }
    s += source->pitch;
    m += source->pitch;
    d += destination->pitch;
  }
}

void blitCopy(const Bitmap* source, Bitmap* destination, int32_t x, int32_t y) {
  Clip c;
  if (!clip(source, destination, x, y, c)) return;
  const uint8_t* s = source->pixels + c.srcY * source->pitch + c.srcX;
  uint8_t* d = destination->pixels + c.dstY * destination->pitch + c.dstX;
  const bool sameRows = source == destination && c.srcY == c.dstY;
  for (int32_t row = 0; row < c.height; ++row) {
    if (sameRows) {
      for (int32_t i = 0; i < c.width; ++i) d[i] = s[i];
    } else {
      copyRow(d, s, c.width);
    }
    s += source->pitch;
    d += destination->pitch;
  }
}

}  // namespace zev
