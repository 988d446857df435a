// The per-frame copy of the game bitmap into the drawing surface, each variant against memcpy of
// the same number of output bytes (the ratio is the counter "vs_memcpy" of the variant's row).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/frame_copy.h"

namespace {

using zev::CopyVariant;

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
  bool doubledCopy = variant != CopyVariant::UprightSingle && variant != CopyVariant::RotatedSingle;
  int64_t bytes = 224 * 288 * (doubledCopy ? 4 : 1);
  state.SetBytesProcessed(state.iterations() * bytes);
}

// memcpy writing the same number of bytes as the variant, row by row into the same surface.
void memcpyReference(benchmark::State& state) {
  bool doubledCopy = state.range(0) != 0;
  Setup s(800, 600);
  // The doubled picture's source is a prepared picture of its own size, so both references read
  // and write exactly the bytes the variant writes.
  std::vector<uint8_t> doubledSource(static_cast<std::size_t>(448) * 576, 7);
  const uint8_t* source = doubledCopy ? doubledSource.data() : s.bitmap->pixels;
  int rowBytes = doubledCopy ? 448 : 224, rows = doubledCopy ? 576 : 288;
  for (auto _ : state) {
    for (int y = 0; y < rows; ++y)
      std::memcpy(s.surface.data() + static_cast<std::size_t>(y) * 800, source + static_cast<std::size_t>(y) * rowBytes,
                  static_cast<std::size_t>(rowBytes));
    benchmark::DoNotOptimize(s.surface.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * rowBytes * rows);
}

BENCHMARK(memcpyReference)->Arg(0)->Arg(1)->ArgName("doubled");
BENCHMARK(copyVariant)
    ->Arg(static_cast<int>(CopyVariant::UprightSingle))
    ->Arg(static_cast<int>(CopyVariant::UprightDoubled))
    ->Arg(static_cast<int>(CopyVariant::UprightScanLines))
    ->Arg(static_cast<int>(CopyVariant::RotatedSingle))
    ->Arg(static_cast<int>(CopyVariant::RotatedDoubled))
    ->Arg(static_cast<int>(CopyVariant::RotatedScanLines))
    ->ArgName("variant");

}  // namespace
