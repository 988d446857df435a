// The per-frame copy of the game bitmap into the drawing surface, each variant in the display mode
// the game uses it in, against memcpy writing exactly the rows the variant writes (same surface,
// pitch and origin) from the bitmap itself (the same 64512 source bytes, read again where the
// variant writes more than that). The counter "vs_memcpy" is the variant's time over memcpy's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/frame_copy.h"
#include "paired.h"

namespace {

using zev::CopyVariant;

struct Layout {
  int32_t width, height, originX, originY;
};

// The modes and origins the game picks for each geometry (400 x 300 and 800 x 600 upright,
// 320 x 240 and 640 x 480 turned).
Layout layoutOf(CopyVariant v) {
  switch (v) {
    case CopyVariant::UprightSingle: return {400, 300, 88, 6};
    case CopyVariant::UprightDoubled:
    case CopyVariant::UprightScanLines: return {800, 600, 176, 12};
    case CopyVariant::RotatedSingle: return {320, 240, 16, 8};
    default: return {640, 480, 32, 16};
  }
}

void BM_copyPicture(benchmark::State& state) {
  const auto variant = static_cast<CopyVariant>(state.range(0));
  const bool rotated = variant >= CopyVariant::RotatedSingle;
  const bool single = variant == CopyVariant::UprightSingle || variant == CopyVariant::RotatedSingle;
  const bool scanLines = variant == CopyVariant::UprightScanLines || variant == CopyVariant::RotatedScanLines;
  const Layout l = layoutOf(variant);

  zev::Bitmap* bitmap = nullptr;
  zev::createBitmap(&bitmap, 224, 288);
  for (int i = 0; i < bitmap->pitch * bitmap->rows; ++i) bitmap->pixels[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> surface(static_cast<std::size_t>(l.width) * l.height);
  zev::SurfaceLock lock;
  lock.base = surface.data();
  lock.pitch = lock.width = l.width;
  lock.height = l.height;
  zev::setLockOrigin(lock, l.originX, l.originY);

  // The rows the variant writes: every row of the picture, or every other one with scan lines.
  const int32_t scale = single ? 1 : 2;
  const std::size_t rowBytes = static_cast<std::size_t>((rotated ? 288 : 224) * scale);
  const int32_t rows = (rotated ? 224 : 288) * scale;
  const int32_t rowStep = scanLines ? 2 : 1;
  const std::size_t sourceBytes = static_cast<std::size_t>(bitmap->pitch) * bitmap->rows;

  zev::bench::timeAgainst(
      state, "vs_memcpy", 1,
      [&] {
        zev::copyPicture(*bitmap, lock, variant);
        benchmark::ClobberMemory();
      },
      [&] {
        std::size_t from = 0;
        for (int32_t r = 0; r < rows; r += rowStep) {
          std::memcpy(lock.originPointer + static_cast<std::ptrdiff_t>(r) * lock.pitch, bitmap->pixels + from, rowBytes);
          from = from + 2 * rowBytes <= sourceBytes ? from + rowBytes : 0;
        }
        benchmark::ClobberMemory();
      });
  zev::freeBitmap(bitmap);
}

BENCHMARK(BM_copyPicture)
    ->Arg(static_cast<int>(CopyVariant::UprightSingle))
    ->Arg(static_cast<int>(CopyVariant::UprightDoubled))
    ->Arg(static_cast<int>(CopyVariant::UprightScanLines))
    ->Arg(static_cast<int>(CopyVariant::RotatedSingle))
    ->Arg(static_cast<int>(CopyVariant::RotatedDoubled))
    ->Arg(static_cast<int>(CopyVariant::RotatedScanLines))
    ->ArgName("variant");

}  // namespace
