// zevdata icon: the program icon at one of the sizes of a desktop icon theme.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "png/png_io.h"
#include "tools/data/commands.h"
#include "tools/data/icon_scale.h"

namespace zev::data {

// Reads a PNG, scales it to the requested size and writes the result as another PNG. Each step
// runs only while the error text is empty, so the first failure skips the rest and gives exit code
// 1. A size such as "48px" gives 2 before the input is read.
int iconCommand(const Args& args) {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: zevdata icon IN.png SIZE OUT.png\n");
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(args[1].c_str(), &end, 10);
  if (!end || *end || size < 1 || size > 4096) {
    std::fprintf(stderr, "zevdata: icon size %s is not 1 to 4096\n", args[1].c_str());
    return 2;
  }
  png::RgbaImage icon, out;
  std::string error = png::readRgba(args[0], icon);
  if (error.empty()) error = scaleIcon(icon, static_cast<int32_t>(size), out);
  if (error.empty()) error = png::writeRgba(args[2], out);
  if (!error.empty()) {
    std::fprintf(stderr, "zevdata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace zev::data
