// The per-frame copy of the game bitmap into the drawing surface, each variant against memcpy of
// the same number of output bytes (the ratio is the counter "vs_memcpy" of the variant's row).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/frame_copy.h"

namespace {

using zev::CopyVariant;

// Bytes written per bitmap pixel: 1 single, 2 with scan lines (the odd rows are skipped), 4 doubled.
int outputScale(CopyVariant v) {
  if (v == CopyVariant::UprightSingle || v == CopyVariant::RotatedSingle) return 1;
  if (v == CopyVariant::UprightScanLines || v == CopyVariant::RotatedScanLines) return 2;
  return 4;
}

struct Setup {
  zev::Bitmap* bitmap = nullptr;
  std::vector<uint8_t> surface;
  zev::SurfaceLock lock;
  Setup(int32_t w, int32_t h) : surface(static_cast<std::size_t>(w) * h) {
    zev::createBitmap(&bitmap, 224, 288);
    for (int i = 0; i < bitmap->pitch * bitmap->rows; ++i) bitmap->pixels[i] = static_cast<uint8_t>(i * 31);
    lock.base = lock.originPointer = surface.data();
    lock.pitch = lock.width = w;
    lock.height = h;
  }
  ~Setup() { zev::freeBitmap(bitmap); }
};

void copyVariant(benchmark::State& state) {
  auto variant = static_cast<CopyVariant>(state.range(0));
  bool rotated = variant >= CopyVariant::RotatedSingle;
  Setup s(rotated ? 640 : 800, rotated ? 480 : 600);
  for (auto _ : state) {
    zev::copyPicture(*s.bitmap, s.lock, variant);
    benchmark::DoNotOptimize(s.surface.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 224 * 288 * outputScale(variant));
}

// memcpy writing the same number of bytes as a variant (argument: bytes per bitmap pixel), row by
// row into the same surface, from a prepared picture of the output's own size.
void memcpyReference(benchmark::State& state) {
  int scale = static_cast<int>(state.range(0));
  Setup s(800, 600);
  std::vector<uint8_t> bigSource(static_cast<std::size_t>(448) * 576, 7);
  const uint8_t* source = scale == 1 ? s.bitmap->pixels : bigSource.data();
  int rowBytes = scale == 1 ? 224 : 448, rows = scale == 4 ? 576 : 288;
  for (auto _ : state) {
    for (int y = 0; y < rows; ++y)
      std::memcpy(s.surface.data() + static_cast<std::size_t>(y) * 800, source + static_cast<std::size_t>(y) * rowBytes,
                  static_cast<std::size_t>(rowBytes));
    benchmark::DoNotOptimize(s.surface.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * rowBytes * rows);
}

BENCHMARK(memcpyReference)->Arg(1)->Arg(2)->Arg(4)->ArgName("bytes_per_pixel");
BENCHMARK(copyVariant)
    ->Arg(static_cast<int>(CopyVariant::UprightSingle))
    ->Arg(static_cast<int>(CopyVariant::UprightDoubled))
    ->Arg(static_cast<int>(CopyVariant::UprightScanLines))
    ->Arg(static_cast<int>(CopyVariant::RotatedSingle))
    ->Arg(static_cast<int>(CopyVariant::RotatedDoubled))
    ->Arg(static_cast<int>(CopyVariant::RotatedScanLines))
    ->ArgName("variant");

}  // namespace
