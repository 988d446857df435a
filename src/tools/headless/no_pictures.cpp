/*
 * Reports that pictures cannot be written; writePicture touches no file and returns an error.
 */
#include "tools/headless/pictures.h"

namespace zev::headless {

bool canWritePictures() { return false; }

std::string writePicture(const std::string& path, const Screen&) {
  return "cannot write " + path + ": this build writes no PNG pictures";
}

}  // namespace zev::headless
