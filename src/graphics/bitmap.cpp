#include "graphics/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEV_BLIT_AVX2 1
#endif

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

#if defined(__SSE2__)

// Rows of the blits, 16 pixels per register. A row that is not a whole number of registers ends
// with one more register aligned to its last 16 bytes, and a row narrower than a register goes
// as two overlapping halves (8 or 4 bytes; 2 and 1 below that). Each part is worked out from the
// destination as it was before the row was written, so the overlapping bytes get the same value
// twice, and no read waits for a store it only partly overlaps.
struct CopyOp {
  static __m128i get16(const uint8_t*, const uint8_t* s, const uint8_t*) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  }
  static __m128i get8(const uint8_t*, const uint8_t* s, const uint8_t*) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  }
  static uint32_t get4(const uint8_t*, const uint8_t* s, const uint8_t*) { return load32(s); }
  static uint16_t get2(const uint8_t*, const uint8_t* s, const uint8_t*) { return load16(s); }
  static uint8_t get1(const uint8_t*, const uint8_t* s, const uint8_t*) { return *s; }
};

struct MaskOp {
  static __m128i mix(__m128i s, __m128i m, __m128i d) {
    return _mm_or_si128(_mm_and_si128(s, m), _mm_andnot_si128(m, d));
  }
  static __m128i get16(const uint8_t* d, const uint8_t* s, const uint8_t* m) {
    return mix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)),
               _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
  }
  static __m128i get8(const uint8_t* d, const uint8_t* s, const uint8_t* m) {
    return mix(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)),
               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)));
  }
  static uint32_t get4(const uint8_t* d, const uint8_t* s, const uint8_t* m) {
    const uint32_t mm = load32(m);
    return (load32(s) & mm) | (load32(d) & ~mm);
  }
  static uint16_t get2(const uint8_t* d, const uint8_t* s, const uint8_t* m) {
    const uint16_t mm = load16(m);
    return static_cast<uint16_t>((load16(s) & mm) | (load16(d) & ~mm));
  }
  static uint8_t get1(const uint8_t* d, const uint8_t* s, const uint8_t* m) {
    return static_cast<uint8_t>((*s & *m) | (*d & ~*m));
  }
};

inline void put16(uint8_t* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }
inline void put8(uint8_t* d, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v); }

// A row of n to 2n bytes as two parts of n bytes, the second ending where the row ends; a row of
// exactly n bytes as one (the two would be the same bytes).
template <typename Op, int N>
inline void twoParts(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t w) {
  auto get = [](const uint8_t* dd, const uint8_t* ss, const uint8_t* mm) {
    if constexpr (N == 16) return Op::get16(dd, ss, mm);
    else if constexpr (N == 8) return Op::get8(dd, ss, mm);
    else return Op::get4(dd, ss, mm);
  };
  auto put = [](uint8_t* dd, auto v) {
    if constexpr (N == 16) put16(dd, v);
    else if constexpr (N == 8) put8(dd, v);
    else store32(dd, v);
  };
  const auto head = get(d, s, m);
  if (w == N) {
    put(d, head);
    return;
  }
  const auto tail = get(d + w - N, s + w - N, m + w - N);
  put(d, head);
  put(d + w - N, tail);
}

// Glyph-sized rows (16 to 32 pixels) are two registers without a loop.
enum class RowWidth { Wide, Sixteen, Eight, Four, Small };

RowWidth classify(int32_t w) {
  return w > 32    ? RowWidth::Wide
         : w >= 16 ? RowWidth::Sixteen
         : w >= 8  ? RowWidth::Eight
         : w >= 4  ? RowWidth::Four
                   : RowWidth::Small;
}

// Where each plane a blit reads or writes ends.
struct Planes {
  const uint8_t* sourceEnd;
  const uint8_t* maskEnd;
  const uint8_t* destinationEnd;
};

#if defined(ZEV_BLIT_AVX2)
#define ZEV_AVX2 __attribute__((target("avx2")))

// A masked glyph row of 16 to 32 pixels can also go as one 32-byte register, the bytes past its
// width keeping the destination's own value: three loads and a store instead of six and two. That
// takes 32 bytes of each plane from the row's start, which the last rows of a plane lack; counted
// back from the last row, as a row that wide is at least 16 bytes apart from the next.
int32_t rowsWithRoom(const uint8_t* p, const uint8_t* end, std::ptrdiff_t pitch, int32_t h) {
  const std::ptrdiff_t room = end - p;
  int32_t n = h;
  while (n > 0 && (n - 1) * pitch + 32 > room) --n;
  return n;
}

int32_t rowsWithRoom(const Planes& planes, const uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t h,
                     std::ptrdiff_t dPitch, std::ptrdiff_t sPitch) {
  return std::min({rowsWithRoom(d, planes.destinationEnd, dPitch, h), rowsWithRoom(s, planes.sourceEnd, sPitch, h),
                   rowsWithRoom(m, planes.maskEnd, sPitch, h)});
}

ZEV_AVX2 void wholeMaskedRows(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t w, int32_t n,
                              std::ptrdiff_t dPitch, std::ptrdiff_t sPitch) {
  const __m256i inside = _mm256_cmpgt_epi8(
      _mm256_set1_epi8(static_cast<char>(w)),
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                       27, 28, 29, 30, 31));
  for (int32_t row = 0; row < n; ++row, d += dPitch, s += sPitch, m += sPitch) {
    const __m256i take = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m)), inside);
    const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_or_si256(_mm256_and_si256(from, take), _mm256_andnot_si256(take, under)));
  }
}

// Rows wider than 32 pixels: 32 at a time, the last register aligned to the row's end (worked out
// before the row is written, as the 16-byte rows do).
ZEV_AVX2 inline __m256i masked32(const uint8_t* d, const uint8_t* s, const uint8_t* m) {
  const __m256i take = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m));
  return _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), take),
                         _mm256_andnot_si256(take, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d))));
}

ZEV_AVX2 void wideMaskedRows(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t w, int32_t h,
                             std::ptrdiff_t dPitch, std::ptrdiff_t sPitch) {
  const auto get = masked32;
  const int32_t t = w - 32;
  for (int32_t row = 0; row < h; ++row, d += dPitch, s += sPitch, m += sPitch) {
    const __m256i tail = get(d + t, s + t, m + t);
    for (int32_t i = 0; i + 32 <= w; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), get(d + i, s + i, m + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + t), tail);
  }
}

bool avx2Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
#endif

// Every row of the visible rectangle, the row's shape decided once for the whole blit.
template <typename Op, RowWidth W>
void blitRows(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t w, int32_t h, std::ptrdiff_t dPitch,
              std::ptrdiff_t sPitch, const Planes& planes) {
#if defined(ZEV_BLIT_AVX2)
  if constexpr (W == RowWidth::Wide && std::is_same_v<Op, MaskOp>) {
    if (avx2Available()) return wideMaskedRows(d, s, m, w, h, dPitch, sPitch);
  }
  if constexpr (W == RowWidth::Sixteen && std::is_same_v<Op, MaskOp>) {
    if (avx2Available()) {
      const int32_t whole = rowsWithRoom(planes, d, s, m, h, dPitch, sPitch);
      wholeMaskedRows(d, s, m, w, whole, dPitch, sPitch);
      d += whole * dPitch;
      s += whole * sPitch;
      m += whole * sPitch;
      h -= whole;
    }
  }
#else
  (void)planes;
#endif
  for (int32_t row = 0; row < h; ++row, d += dPitch, s += sPitch, m += sPitch) {
    if constexpr (W == RowWidth::Wide && std::is_same_v<Op, CopyOp>) {
      // The library's copy moves wide rows in the widest registers the processor has.
      std::memcpy(d, s, static_cast<std::size_t>(w));
    } else if constexpr (W == RowWidth::Wide) {
      const int32_t t = w - 16;
      const __m128i tail = Op::get16(d + t, s + t, m + t);
      for (int32_t i = 0; i + 16 <= w; i += 16) put16(d + i, Op::get16(d + i, s + i, m + i));
      put16(d + t, tail);
    } else if constexpr (W == RowWidth::Sixteen) {
      twoParts<Op, 16>(d, s, m, w);
    } else if constexpr (W == RowWidth::Eight) {
      twoParts<Op, 8>(d, s, m, w);
    } else if constexpr (W == RowWidth::Four) {
      twoParts<Op, 4>(d, s, m, w);
    } else {
      if (w & 2) store16(d, Op::get2(d, s, m));
      if (w & 1) d[w - 1] = Op::get1(d + w - 1, s + w - 1, m + w - 1);
    }
  }
}

template <typename Op>
void blitRows(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t w, int32_t h, std::ptrdiff_t dPitch,
              std::ptrdiff_t sPitch, const Planes& planes) {
  switch (classify(w)) {
    case RowWidth::Wide: return blitRows<Op, RowWidth::Wide>(d, s, m, w, h, dPitch, sPitch, planes);
    case RowWidth::Sixteen: return blitRows<Op, RowWidth::Sixteen>(d, s, m, w, h, dPitch, sPitch, planes);
    case RowWidth::Eight: return blitRows<Op, RowWidth::Eight>(d, s, m, w, h, dPitch, sPitch, planes);
    case RowWidth::Four: return blitRows<Op, RowWidth::Four>(d, s, m, w, h, dPitch, sPitch, planes);
    case RowWidth::Small: return blitRows<Op, RowWidth::Small>(d, s, m, w, h, dPitch, sPitch, planes);
  }
}

#else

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

#endif

struct Clip {
  int32_t srcX, srcY, dstX, dstY, width, height;
};

// The clipping rule shared by both blits; false when nothing is visible. Worked in 64 bits so that
// positions near the ends of the 32-bit range cannot overflow. Inlined into both: for a glyph, the
// call was a good part of the blit's time.
inline __attribute__((always_inline)) bool clip(const Bitmap* source, const Bitmap* destination, int32_t x,
                                                int32_t y, Clip& c) {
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
  if (source == destination && c.srcY == c.dstY) {
    for (int32_t row = 0; row < c.height; ++row, s += source->pitch, m += source->pitch, d += destination->pitch)
      for (int32_t i = 0; i < c.width; ++i) d[i] = static_cast<uint8_t>((s[i] & m[i]) | (d[i] & ~m[i]));
    return;
  }
#if defined(__SSE2__)
  const Planes planes{source->pixels + planeBytes(source), source->mask + planeBytes(source),
                      destination->pixels + planeBytes(destination)};
  blitRows<MaskOp>(d, s, m, c.width, c.height, destination->pitch, source->pitch, planes);
#else
  for (int32_t row = 0; row < c.height; ++row, s += source->pitch, m += source->pitch, d += destination->pitch)
    maskRow(d, s, m, c.width);
#endif
}

void blitCopy(const Bitmap* source, Bitmap* destination, int32_t x, int32_t y) {
  Clip c;
  if (!clip(source, destination, x, y, c)) return;
  const uint8_t* s = source->pixels + c.srcY * source->pitch + c.srcX;
  uint8_t* d = destination->pixels + c.dstY * destination->pitch + c.dstX;
  if (source == destination && c.srcY == c.dstY) {
    for (int32_t row = 0; row < c.height; ++row, s += source->pitch, d += destination->pitch)
      for (int32_t i = 0; i < c.width; ++i) d[i] = s[i];
    return;
  }
#if defined(__SSE2__)
  // A copy reads two planes, not three: its overlapping halves are as quick as one wide register.
  blitRows<CopyOp>(d, s, s, c.width, c.height, destination->pitch, source->pitch, Planes{});
#else
  for (int32_t row = 0; row < c.height; ++row, s += source->pitch, d += destination->pitch) copyRow(d, s, c.width);
#endif
}

}  // namespace zev
