#include "files/per_user_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace zev {
namespace {

bool fits(const std::string& path) { return path.size() + 1 <= PATH_MAX; }

// mkdir -p for the XDG base folders, which a fresh account may not have yet.
bool makeFolders(const std::string& path) {
  if (path.empty() || !fits(path)) return false;
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::string::size_type slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const char* nonEmpty(const char* value) { return value && *value ? value : nullptr; }

}  // namespace

int32_t ensureFolder(const std::string& base, const char* name, std::string* out) {
  std::string path = base + "/" + name;
  if (!fits(path)) return -1;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    if (::stat(path.c_str(), &info) != 0) return -1;
  }
  if (!S_ISDIR(info.st_mode)) return -1;
  if (out) *out = path;
  return 0;
}

int32_t perUserPath(const char* makerFolder, const char* fileName, std::string* out) {
  std::string base;
  if (const char* appData = nonEmpty(std::getenv("APPDATA"))) {
    base = appData;
  } else {
    const char* dataHome = nonEmpty(std::getenv("XDG_DATA_HOME"));
    if (dataHome && dataHome[0] == '/') {
      base = dataHome;
    } else if (const char* home = nonEmpty(std::getenv("HOME"))) {
      base = std::string(home) + "/.local/share";
    } else {
      return -1;
    }
    if (!makeFolders(base)) return -1;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();

  std::string folder;
  if (ensureFolder(base, makerFolder, &folder) != 0) return -1;
  std::string path = folder + "/" + fileName;
  if (!fits(path)) return -1;
  if (out) *out = path;
  return 0;
}

}  // namespace zev
