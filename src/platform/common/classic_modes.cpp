/*
 * Builds a new list of ten display modes on each call, from 320x240 up to 1280x1024, all with a
 * depth of 8 bits.
 */
#include "platform/common/classic_modes.h"

namespace zev::platform {

std::vector<DisplayMode> classicDisplayModes() {
  static const int sizes[][2] = {{320, 240},  {400, 300},  {512, 384},  {640, 400},
                                 {640, 480},  {800, 600},  {1024, 768}, {1152, 864},
                                 {1280, 960}, {1280, 1024}};
  std::vector<DisplayMode> modes;
  for (const auto& s : sizes) modes.push_back({s[0], s[1], 8});
  return modes;
}

}  // namespace zev::platform
