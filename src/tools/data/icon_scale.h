#pragma once
// The program icon at the sizes a desktop asks for. The icon is pixel art, so a whole multiple of
// its size repeats each pixel and never smooths; a smaller size averages the area each new pixel
// covers (weighted by alpha, so that transparent pixels lend no colour to the edges).

#include <cstdint>
#include <string>

#include "png/png_io.h"

namespace zev::data {

// A square icon at size x size. Empty, or why not: the icon is not square, or size is neither
// below the icon's size nor a whole multiple of it.
std::string scaleIcon(const png::RgbaImage& icon, int32_t size, png::RgbaImage& out);

}  // namespace zev::data
