// The image reader on arbitrary payloads: it must never read or write outside its buffers.
#include <cstddef>
#include <cstdint>

#include "common/endian.h"
#include "graphics/bitmap.h"
#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const auto length = static_cast<uint32_t>(size);
  // Pictures of many megapixels are valid, but decoding them only repeats the same paths slowly.
  uint32_t at = 0;
  if (zev::findChunk(data, length, "IINF", &at) == 0 && length - at - 8 >= 6) {
    const uint32_t pixels = uint32_t{zev::readBe16(data + at + 8)} * zev::readBe16(data + at + 10);
    if (pixels > (1u << 20)) return 0;
  }
  zev::Bitmap* image = nullptr;
  if (zev::parseImage(&image, data, length) == 0) {
    // Touch every pixel so that anything left unwritten shows up under the sanitizers.
    uint32_t sum = 0;
    for (int32_t y = 0; y < image->height; ++y)
      for (int32_t x = 0; x < image->width; ++x) sum += image->pixels[y * image->pitch + x];
    if (sum == 0xFFFFFFFFu) image->pixels[0] = 1;
    zev::freeBitmap(image);
  }
  return 0;
}
