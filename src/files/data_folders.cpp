/*
 * Builds the ordered list of data folders and probes them for one file. dataFolders passes its
 * candidates through add, which tidies each one and drops repeats, so the order of those calls is
 * the order of precedence. findDataFile walks the list, stops at the first hit and records the
 * folders it tried, from which notFoundText words its message. Nothing is cached, so a changed
 * environment or working folder shows in the next call.
 */
#include "files/data_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "build_info.h"

namespace zev {
namespace {

constexpr const char* DATA_SUBFOLDER = "zev";
constexpr const char* XDG_DATA_DIRS_DEFAULT = "/usr/local/share:/usr/share";

const char* nonEmpty(const char* value) { return value && *value ? value : nullptr; }

// a/b/../c/ -> a/c, so that one folder reached two ways is looked in once.
std::string tidy(const std::string& folder) {
  // This works on the text alone: two symbolic links to one folder still count as two folders.
  std::string s = std::filesystem::path(folder).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

void add(std::vector<std::string>& folders, const std::string& folder) {
  if (folder.empty()) return;
  const std::string f = tidy(folder);
  if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
}

std::string workingFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

}  // namespace

std::string ownProgramPath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::vector<std::string> dataFolders(const std::string& programPath) {
  std::vector<std::string> folders;
  if (const char* named = nonEmpty(std::getenv(DATA_FOLDER_VARIABLE))) {
    add(folders, named);
    return folders;
  }
  add(folders, workingFolder());
  if (!programPath.empty()) {
    const std::string programFolder = std::filesystem::path(programPath).parent_path().string();
    add(folders, programFolder);
    const std::string installed = DATA_FOLDER_FROM_PROGRAM;
    // An absolute setting is used as it is. A relative one hangs on the program's folder:
    // ../share/zev with /opt/bin gives /opt/share/zev after tidying.
    add(folders, installed.starts_with('/') ? installed : programFolder + "/" + installed);
  }
  const std::string dirs = nonEmpty(std::getenv("XDG_DATA_DIRS")) ? std::getenv("XDG_DATA_DIRS") : XDG_DATA_DIRS_DEFAULT;
  // The last piece ends at dirs.size(), which puts start one past it and ends the loop. A trailing
  // colon yields one empty piece, which is skipped.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // Relative entries are invalid there and are ignored.
    if (dir.starts_with('/')) add(folders, dir + "/" + DATA_SUBFOLDER);
    start = end + 1;
  }
  return folders;
}

DataFileSearch findDataFile(const std::string& name, const std::string& programPath) {
  DataFileSearch search;
  search.named = nonEmpty(std::getenv(DATA_FOLDER_VARIABLE)) != nullptr;
  for (const std::string& folder : dataFolders(programPath)) {
    search.folders.push_back(folder);
    const std::string path = folder + "/" + name;
    struct stat info;
    // stat needs no read permission on the file itself, so an unreadable file ends the search,
    // while a dangling link counts as missing.
    if (::stat(path.c_str(), &info) == 0) {
      search.path = path;
      search.found = true;
      return search;
    }
  }
  search.path = search.folders.empty() ? name : search.folders.front() + "/" + name;
  return search;
}

std::string notFoundText(const std::string& name, const DataFileSearch& search) {
  std::string text = name + " was not found in";
  text += search.named ? std::string(" ") + DATA_FOLDER_VARIABLE + "=" : std::string(": ");
  for (std::size_t i = 0; i < search.folders.size(); ++i) text += (i ? ", " : "") + search.folders[i];
  return text;
}

}  // namespace zev
