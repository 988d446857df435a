#pragma once
// --help and --version for the dialog programs, answered before a display is opened, so that
// both work without one. Any other argument is left to the toolkit.

#include <cstdio>
#include <cstring>

#include "build_info.h"

namespace zev::tools {

// The exit code when argv asks for the help text or the version (both printed on stdout), or -1
// to go on.
inline int answerInfoOption(int argc, char** argv, const char* program, const char* help) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, PROGRAM_VERSION);
    return 0;
  }
  return -1;
}

}  // namespace zev::tools
