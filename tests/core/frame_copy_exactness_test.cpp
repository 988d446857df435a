// Every copy variant over varied pictures, pitches and origins (odd ones too): each pixel where
// the geometry puts it, nothing else touched, and the whole surface equal to a stored hash of
// what the copies wrote before they took vector paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/frame_copy.h"

namespace zev {
namespace {

struct Layout {
  int32_t width, height, originX, originY;
};

// Upright and turned layouts: roomy, odd pitch and origin, an exact fit, and one too small.
const Layout UPRIGHT[] = {{800, 600, 176, 12}, {803, 601, 177, 13}, {448, 576, 0, 0}, {400, 300, 88, 6},
                          {225, 288, 1, 0}};
const Layout TURNED[] = {{640, 480, 32, 16}, {577, 449, 1, 1}, {576, 448, 0, 0}, {320, 240, 16, 8},
                         {289, 225, 1, 1}};

Bitmap* picture(uint32_t seed) {
  Bitmap* b = nullptr;
  createBitmap(&b, 224, 288);
  uint32_t s = seed;
  for (int32_t i = 0; i < b->pitch * b->rows; ++i) {
    s = s * 1103515245u + 12345u;
    b->pixels[i] = seed == 0 ? static_cast<uint8_t>(i % 224 + i / 224) : static_cast<uint8_t>(s >> 16);
  }
  return b;
}

uint64_t fnv(const std::vector<uint8_t>& bytes, uint64_t h) {
  for (uint8_t v : bytes) {
    h ^= v;
    h *= 1099511628211ull;
  }
  return h;
}

// By variant, in the order of CopyVariant.
const uint64_t STORED[6] = {0xe6465c06fd34ce15ull, 0x6ad03d366adeedf7ull, 0xf4abdfbba3d0ed3bull,
                            0x55021678409f619bull, 0x6e36f945a1779e83ull, 0xd6b8b8edfa29807full};

TEST(FrameCopyExactness, EveryVariantOnEveryLayoutFollowsTheGeometryAndItsStoredHash) {
  for (int32_t v = 0; v < 6; ++v) {
    const auto variant = static_cast<CopyVariant>(v);
    const bool rotated = variant >= CopyVariant::RotatedSingle;
    const bool doubled = variant != CopyVariant::UprightSingle && variant != CopyVariant::RotatedSingle;
    const bool scanLines = variant == CopyVariant::UprightScanLines || variant == CopyVariant::RotatedScanLines;
    const int32_t s = doubled ? 2 : 1;
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t seed : {0u, 1u, 77u}) {
      Bitmap* b = picture(seed);
      for (const Layout& l : rotated ? TURNED : UPRIGHT) {
        std::vector<uint8_t> surface(static_cast<std::size_t>(l.width) * l.height, 0xEE);
        SurfaceLock lock;
        lock.base = surface.data();
        lock.pitch = lock.width = l.width;
        lock.height = l.height;
        setLockOrigin(lock, l.originX, l.originY);
        copyPicture(*b, lock, variant);
        hash = fnv(surface, hash);

        const int32_t pw = (rotated ? 288 : 224) * s, ph = (rotated ? 224 : 288) * s;
        const bool fits = l.originX + pw <= l.width && l.originY + ph <= l.height;
        std::vector<uint8_t> expected(surface.size(), 0xEE);
        for (int32_t y = 0; fits && y < 288; ++y)
          for (int32_t x = 0; x < 224; ++x) {
            const int32_t sx = l.originX + s * (rotated ? y : x), sy = l.originY + s * (rotated ? 223 - x : y);
            for (int32_t dy = 0; dy < (scanLines ? 1 : s); ++dy)
              for (int32_t dx = 0; dx < s; ++dx)
                expected[static_cast<std::size_t>(sy + dy) * l.width + sx + dx] = b->pixels[y * b->pitch + x];
          }
        ASSERT_EQ(surface, expected) << "variant " << v << " seed " << seed << " on " << l.width << "x" << l.height
                                     << " at " << l.originX << "," << l.originY;
      }
      freeBitmap(b);
    }
    EXPECT_EQ(hash, STORED[v]) << "variant " << v << std::hex << " hash 0x" << hash;
  }
}

}  // namespace
}  // namespace zev
