// Not written yet.
#include <cstdio>

#include "tools/data/commands.h"

namespace zev::data {

int demoCommand(const Args&) {
  std::fprintf(stderr, "zevdata: this command is not available yet\n");
  return 1;
}

}  // namespace zev::data
