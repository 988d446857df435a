// Not written yet.
#include <cstdio>

#include "tools/data/commands.h"

namespace zev::data {

int archivePack(const Args&) {
  std::fprintf(stderr, "zevdata: this command is not available yet\n");
  return 1;
}

int archiveList(const Args&) {
  std::fprintf(stderr, "zevdata: this command is not available yet\n");
  return 1;
}

int archiveExtract(const Args&) {
  std::fprintf(stderr, "zevdata: this command is not available yet\n");
  return 1;
}

int archiveChecksum(const Args&) {
  std::fprintf(stderr, "zevdata: this command is not available yet\n");
  return 1;
}

int archiveConstants(const Args&) {
  std::fprintf(stderr, "zevdata: this command is not available yet\n");
  return 1;
}

}  // namespace zev::data
