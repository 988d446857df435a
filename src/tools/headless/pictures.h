#pragma once
// The pictures zevheadless writes (--screen-png, --bitmap-png, --snap) as 8-bit indexed PNG
// files. The runner built for the browser's toolchain has no PNG library and writes none.

#include <string>

#include "platform/headless/headless.h"

namespace zev::headless {

// False in a build without the PNG library; the options that write pictures are refused there.
bool canWritePictures();

// Pixel values are palette indices into picture.palette. Empty string, or what went wrong.
std::string writePicture(const std::string& path, const Screen& picture);

}  // namespace zev::headless
