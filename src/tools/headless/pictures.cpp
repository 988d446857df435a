/*
 * Hands a screen's pixels and palette to png::writeIndexed and returns its result unchanged.
 */
#include "tools/headless/pictures.h"

#include <array>

#include "png/png_io.h"

namespace zev::headless {

bool canWritePictures() { return true; }

std::string writePicture(const std::string& path, const Screen& picture) {
  std::array<png::Rgb, 256> rgb{};
  // Reads all 256 entries, so picture.palette must hold at least that many.
  for (std::size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = {picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue};
  return png::writeIndexed(path, png::IndexedImage{picture.width, picture.height, picture.pixels}, rgb);
}

}  // namespace zev::headless
