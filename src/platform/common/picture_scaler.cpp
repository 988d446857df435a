/*
 * Draws a changed part of an 8-bit picture into a 32-bit window. drawChange fits the picture into
 * the window, has the scale planned (or the existing plan kept), and hands the changed source rows
 * to scaleRows. There each row goes through the palette into one scratch row, which is then
 * streamed to the window rows that show it. The plan, the scratch rows and the converted palette
 * live in the caller's WindowPicture between calls, so a partial change relies on the colours that
 * the last whole change left there. rowDifference stands apart from this path and finds the span
 * in which two rows differ.
 */
#include "platform/common/picture_scaler.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#define ZEV_SCALER_AVX2 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zev::platform {
namespace {

// Output pixel c of a row shows source pixel c * source / scaled (rounded down), so source pixel
// x begins at output pixel ceil(x * scaled / source).
void starts(std::vector<int32_t>& out, int32_t source, int32_t scaled) {
  // The extra entry at x = source comes out as scaled, so [out[x], out[x + 1]) is the output span
  // of every source pixel, the last included. Going from 3 to 5 gives 0, 2, 4, 5. Going from 4 to
  // 2 gives 0, 1, 1, 2, 2: source pixels 1 and 3 get empty spans and are not shown.
  out.resize(static_cast<std::size_t>(source) + 1);
  for (int32_t x = 0; x <= source; ++x)
    out[static_cast<std::size_t>(x)] = static_cast<int32_t>((int64_t{x} * scaled + source - 1) / source);
}

// A whole multiple: each source pixel through the palette once and written N times.
template <int N>
void expandRow(const uint8_t* in, const uint32_t* colours, uint32_t* out, int32_t count, int32_t factor) {
  // N = 0 stands for a factor known only at run time; for the others the step and the copies are
  // compile-time constants.
  for (int32_t x = 0; x < count; ++x, out += N > 0 ? N : factor) {
    const uint32_t c = colours[in[x]];
    if constexpr (N == 1) {
      out[0] = c;
    } else if constexpr (N == 2) {
      // Both halves hold the same colour, so the byte order of the 64-bit store does not matter.
      const uint64_t two = c | (uint64_t{c} << 32);
      std::memcpy(out, &two, 8);
    } else if constexpr (N > 0) {
      for (int k = 0; k < N; ++k) out[k] = c;
    } else {
      std::fill_n(out, factor, c);
    }
  }
}

// The factor is chosen once per row, which keeps the branch out of the pixel loop.
void expandRow(const uint8_t* in, const uint32_t* colours, uint32_t* out, int32_t count, int32_t factor) {
  switch (factor) {
    case 1: return expandRow<1>(in, colours, out, count, factor);
    case 2: return expandRow<2>(in, colours, out, count, factor);
    case 3: return expandRow<3>(in, colours, out, count, factor);
    case 4: return expandRow<4>(in, colours, out, count, factor);
    default: return expandRow<0>(in, colours, out, count, factor);
  }
}

#if defined(ZEV_SCALER_AVX2)
bool avx2Available() {
  // The static is initialised at the first call, so the processor is asked once.
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

// A scale up: any eight neighbouring output pixels come from at most eight neighbouring source
// pixels, so each eight are one load of converted pixels and one permutation.
__attribute__((target("avx2"))) int32_t mapEights(const uint32_t* converted, const int32_t* columns, uint32_t* out,
                                                  int32_t count) {
  // Returns how many columns were done, a multiple of eight; the caller maps the remaining ones
  // singly.
  int32_t c = 0;
  for (; c + 8 <= count; c += 8) {
    // The column map never decreases, so the first entry is the smallest and the differences from
    // it are lane numbers 0 to 7. From 640 to 1024 pixels, the first eight columns are 0, 0, 1, 1,
    // 2, 3, 3, 4, and the next eight start at base 5.
    const int32_t base = columns[c];
    const __m256i lanes = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + c)),
                                           _mm256_set1_epi32(base));
    // Near the right end this load runs past the row's last source pixel, into the padding
    // planScale leaves there. Lanes no column asks for may hold stale pixels without harm.
    const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(converted + base));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_permutevar8x32_epi32(from, lanes));
  }
  return c;
}
#endif

// A window's rows are written past the caches: the display server reads them long after, from
// another processor, and a store that first fetches the line it overwrites doubles the traffic.
#if defined(ZEV_SCALER_AVX2)
__attribute__((target("avx2"))) void streamRow32(uint8_t* d, const uint8_t* s, std::size_t bytes) {
  // The streaming store needs a 32-byte aligned target, so the bytes before the first boundary are
  // copied normally. An address 20 past a boundary gives a head of 12; an aligned one gives 32 &
  // 31 = 0.
  const std::size_t head = std::min(bytes, (32 - (reinterpret_cast<std::uintptr_t>(d) & 31)) & 31);
  std::memcpy(d, s, head);
  std::size_t i = head;
  for (; i + 32 <= bytes; i += 32)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
  std::memcpy(d + i, s + i, bytes - i);
}
#endif

// Streamed stores are weakly ordered, so whoever calls this has to issue a fence after the last
// row, as scaleRows does.
void streamRow(uint8_t* d, const uint8_t* s, std::size_t bytes) {
#if defined(ZEV_SCALER_AVX2)
  if (avx2Available()) return streamRow32(d, s, bytes);
#endif
#if defined(__SSE2__)
  std::size_t i = 0;
  const std::size_t head = std::min(bytes, (16 - (reinterpret_cast<std::uintptr_t>(d) & 15)) & 15);
  std::memcpy(d, s, head);
  for (i = head; i + 16 <= bytes; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  std::memcpy(d + i, s + i, bytes - i);
#else
  std::memcpy(d, s, bytes);
#endif
}

// Whether the pixels [left, right) come in equal pairs from `left` on, as a doubled picture's do.
bool inPairs(const uint8_t* in, int32_t left, int32_t right) {
  int32_t x = left;
#if defined(__SSE2__)
  // The bound is 17 bytes because the second load starts one byte later. Only the even bits of the
  // mask count: they compare bytes 0 and 1, 2 and 3, and so on, while the odd bits compare
  // neighbours from different pairs, which may differ.
  for (; x + 17 <= right; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 1));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, w)) & 0x5555) != 0x5555) return false;
  }
#endif
  // An odd last pixel has no partner and does not spoil the answer; convertRow looks it up on its
  // own.
  for (; x + 1 < right; x += 2)
    if (in[x] != in[x + 1]) return false;
  return true;
}

// Source pixels [left, right) through the palette; a row of equal pairs (the 800 x 600 mode's
// doubled picture) looks each pair up once.
void convertRow(const uint8_t* in, const uint32_t* colours, uint32_t* converted, int32_t left, int32_t right) {
  // Pixels land in converted at their own source column, not from 0 on, because the column map
  // holds columns counted from the start of the row.
  if (right - left >= 32 && inPairs(in, left, right)) {
    int32_t x = left;
    for (; x + 1 < right; x += 2) {
      const uint64_t c = colours[in[x]];
      const uint64_t two = c | (c << 32);
      std::memcpy(converted + x, &two, 8);
    }
    if (x < right) converted[x] = colours[in[x]];
    return;
  }
  for (int32_t x = left; x < right; ++x) converted[x] = colours[in[x]];
}

void mapRow(const PictureScaler& s, const uint32_t* converted, uint32_t* out, int32_t first, int32_t count) {
  const int32_t* columns = s.columns.data() + first;
  int32_t c = 0;
#if defined(ZEV_SCALER_AVX2)
  // When shrinking, eight output pixels can span more than eight source pixels, which one load
  // cannot cover, so that case takes the loop below.
  if (s.width >= s.sourceWidth && avx2Available()) c = mapEights(converted, columns, out, count);
#endif
  for (; c < count; ++c) out[c] = converted[columns[c]];
}

}  // namespace

PictureFit fitPicture(int32_t width, int32_t height, int32_t windowWidth, int32_t windowHeight) {
  // The empty fit is what drawChange recognises as nothing to draw, and it keeps zero out of the
  // divisions below.
  if (width < 1 || height < 1 || windowWidth < 1 || windowHeight < 1) return {0, 0, 0, 0};
  // A 640 x 480 picture in a 1920 x 1080 window gives min(3, 2) = 2, so it is shown as 1280 x 960
  // at (320, 60).
  const int32_t whole = std::min(windowWidth / width, windowHeight / height);
  int32_t w = 0, h = 0;
  if (whole >= 2) {
    w = width * whole;
    h = height * whole;
  } else if (int64_t{windowWidth} * height <= int64_t{windowHeight} * width) {
    // The window is no wider in proportion than the picture, so the width decides and the height
    // is rounded to nearest. 800 x 600 in 1280 x 1024 becomes 1280 x 960, with 32 black rows above
    // and below.
    w = windowWidth;
    h = static_cast<int32_t>((int64_t{height} * windowWidth + width / 2) / width);
  } else {
    h = windowHeight;
    w = static_cast<int32_t>((int64_t{width} * windowHeight + height / 2) / height);
  }
  // A very flat or narrow picture can round to zero in one direction: 1000 x 1 in a 100 x 100
  // window gives a height of 0, which is raised to 1.
  w = std::clamp(w, 1, windowWidth);
  h = std::clamp(h, 1, windowHeight);
  return {(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
}

void planScale(PictureScaler& s, int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height) {
  // The source sizes must be at least 1, since they are divisors below. drawChange ensures this by
  // returning on an empty fit first.
  if (s.sourceWidth == sourceWidth && s.sourceHeight == sourceHeight && s.width == width && s.height == height) return;
  s.sourceWidth = sourceWidth;
  s.sourceHeight = sourceHeight;
  s.width = width;
  s.height = height;
  // Both directions must divide evenly and by the same number. 640 x 480 to 1280 x 960 gives 2;
  // any shrinking leaves a remainder and gives 0.
  s.factor = width % sourceWidth == 0 && width / sourceWidth == height / sourceHeight &&
                     height % sourceHeight == 0
                 ? width / sourceWidth
                 : 0;
  starts(s.columnStart, sourceWidth, width);
  starts(s.rowStart, sourceHeight, height);
  s.columns.clear();
  if (s.factor == 0) {
    s.columns.resize(static_cast<std::size_t>(width));
    for (int32_t c = 0; c < width; ++c)
      s.columns[static_cast<std::size_t>(c)] = static_cast<int32_t>(int64_t{c} * sourceWidth / width);
  }
  // Eight more than a row: the permuting reads eight converted pixels from any column of it.
  s.converted.assign(static_cast<std::size_t>(sourceWidth) + 8, 0);
}

void scaleRows(PictureScaler& s, const uint8_t* pixels, int32_t pitch, const uint32_t colours[256], uint8_t* out,
               int32_t outPitch, int32_t top, int32_t bottom, int32_t left, int32_t right) {
  top = std::max(top, 0);
  bottom = std::min(bottom, s.sourceHeight);
  left = std::max(left, 0);
  right = std::min(right, s.sourceWidth);
  if (top >= bottom || left >= right) return;
  // Columns and rows are counted within the scaled picture here, not within the window.
  const int32_t first = s.columnStart[static_cast<std::size_t>(left)];
  const int32_t count = s.columnStart[static_cast<std::size_t>(right)] - first;
  // When shrinking, a narrow span may have no output column at all: from 4 to 2, source column 1
  // alone begins and ends at output column 1.
  if (count <= 0) return;
  const std::size_t bytes = sizeof(uint32_t) * static_cast<std::size_t>(count);
  // Each output row is made once in `row` (the source row above's output while the two are equal)
  // and streamed to every window row that shows it.
  s.row.resize(static_cast<std::size_t>(s.width) + 8);
  uint32_t* made = s.row.data() + first;
  const uint8_t* above = nullptr;
  // out already points at the output row where `top` begins, so the row numbers are made relative
  // to it.
  const int32_t origin = s.rowStart[static_cast<std::size_t>(top)];
  for (int32_t y = top; y < bottom; ++y) {
    const int32_t r0 = s.rowStart[static_cast<std::size_t>(y)] - origin;
    const int32_t r1 = s.rowStart[static_cast<std::size_t>(y) + 1] - origin;
    // A source row dropped by shrinking is neither converted nor remembered in `above`, which has
    // to stay the row that `made` was built from.
    if (r0 == r1) continue;
    const uint8_t* in = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    if (!above || std::memcmp(above + left, in + left, static_cast<std::size_t>(right - left)) != 0) {
      if (s.factor) {
        expandRow(in + left, colours, made, right - left, s.factor);
      } else {
        convertRow(in, colours, s.converted.data(), left, right);
        mapRow(s, s.converted.data(), made, first, count);
      }
    }
    for (int32_t r = r0; r < r1; ++r)
      streamRow(out + static_cast<std::ptrdiff_t>(r) * outPitch + static_cast<std::ptrdiff_t>(first) * 4,
                reinterpret_cast<const uint8_t*>(made), bytes);
    // Also right when the row was not converted: it equals the one before within [left, right), so
    // `made` still holds its output.
    above = in;
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed rows are in memory before the window is handed on
#endif
}

bool rowDifference(const uint8_t* a, const uint8_t* b, int32_t width, int32_t& left, int32_t& right) {
  int32_t l = 0, r = width;
#if defined(__SSE2__)
  // Sixteen bytes at a time from each end; the bit of the first differing byte tells where.
  auto same = [](const uint8_t* p, const uint8_t* q) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)))));
  };
  for (; l + 16 <= width; l += 16) {
    const uint32_t eq = same(a + l, b + l);
    if (eq != 0xFFFF) {
      // A zero bit in eq marks a differing byte, so the lowest set bit of ~eq is the first one: eq
      // = 0xFFF7 moves l on by 3.
      l += __builtin_ctz(~eq);
      break;
    }
  }
  if (l + 16 > width)
    while (l < width && a[l] == b[l]) ++l;
  if (l == width) return false;
  // From here byte l is known to differ, so neither backward search can pass it or needs another
  // check for the row's start.
  for (; r - 16 >= l; r -= 16) {
    const uint32_t eq = same(a + r - 16, b + r - 16);
    if (eq != 0xFFFF) {
      // The shift brings the sixteen mask bits to the top, so the leading zeros count the equal
      // bytes at the end. With eq = 0xEFFF byte 12 is the last to differ, and r drops by 3 to one
      // past it.
      r -= __builtin_clz(~eq << 16);
      break;
    }
  }
  if (r - 16 < l)
    while (a[r - 1] == b[r - 1]) --r;
#else
  while (l < width && a[l] == b[l]) ++l;
  if (l == width) return false;
  while (a[r - 1] == b[r - 1]) --r;
#endif
  left = l;
  right = r;
  return true;
}

WindowRect drawChange(WindowPicture& picture, const uint8_t* pixels, int32_t pixelsPitch, int32_t pixelsWidth,
                      int32_t pixelsHeight, const PaletteEntry* palette, const PictureChange& change,
                      uint8_t* window, int32_t pitch, int32_t width, int32_t height, const PixelLayout& layout) {
  const PictureFit fit = fitPicture(pixelsWidth, pixelsHeight, width, height);
  if (fit.width < 1 || fit.height < 1 || change.top >= change.bottom || change.left >= change.right) return {};
  PictureScaler& plan = picture.scaler;
  planScale(plan, pixelsWidth, pixelsHeight, fit.width, fit.height);
  // The colour table is rebuilt only here, so a changed palette or pixel layout shows only after a
  // whole change.
  if (change.whole) {
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry e = palette ? palette[i] : PaletteEntry{};
      // With the default layout, red 0x12, green 0x34 and blue 0x56 become 0xFF123456. Without a
      // palette every index gets a default entry's colour.
      picture.colours[i] = layout.alpha | (uint32_t{e.red} << layout.redShift) |
                           (uint32_t{e.green} << layout.greenShift) | (uint32_t{e.blue} << layout.blueShift);
    }
    // The area under the picture is blackened too, so a whole change has to come with the
    // picture's full row and column range to cover it again.
    for (int32_t y = 0; y < height; ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(window + static_cast<std::ptrdiff_t>(y) * pitch), width, layout.alpha);
  }
  // These lookups come before scaleRows clamps anything, so the change must lie within the
  // picture.
  const int32_t r0 = plan.rowStart[static_cast<std::size_t>(change.top)];
  const int32_t r1 = plan.rowStart[static_cast<std::size_t>(change.bottom)];
  const int32_t c0 = plan.columnStart[static_cast<std::size_t>(change.left)];
  const int32_t c1 = plan.columnStart[static_cast<std::size_t>(change.right)];
  // Only the picture's left edge is added here; scaleRows adds the offset of the first changed
  // column itself.
  scaleRows(plan, pixels, pixelsPitch, picture.colours,
            window + static_cast<std::ptrdiff_t>(fit.y + r0) * pitch + static_cast<std::ptrdiff_t>(fit.x) * 4, pitch,
            change.top, change.bottom, change.left, change.right);
  if (change.whole) return {0, 0, width, height};
  return {fit.x + c0, fit.y + r0, c1 - c0, r1 - r0};
}

}  // namespace zev::platform
