/*
 * Finds, and makes where needed, the per-user folders for saves and pictures. findFolder chooses
 * the base folder from the environment and adds the maker folder; perUserPath,
 * perUserFolderProblem and the clean-up of temporaries start from it, and picturesFolder falls
 * back on it. The internal folder helpers report by text, where empty means success, and most
 * public functions turn that into a status. Even a mere question about a path can therefore create
 * folders.
 */
#include "files/per_user_path.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/status.h"
#include "files/file_layer.h"

namespace zev {
namespace {

// The extra one is the terminating zero, so the longest accepted path has PATH_MAX - 1 characters.
bool fits(const std::string& path) { return path.size() + 1 <= PATH_MAX; }

std::string reasonOf(int error) { return std::strerror(error); }

// mkdir -p for the XDG base folders, which a fresh account may not have yet. Empty, or why not.
std::string makeFolders(const std::string& path) {
  if (path.empty() || !fits(path)) return "the folder name " + path + " is too long";
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? "" : path + " is not a folder";
  std::string::size_type slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    // Parents come first: with only /home/u present, /home/u/.local/share makes .local, then
    // share. The recursion stops at the first name that exists.
    std::string why = makeFolders(path.substr(0, slash));
    if (!why.empty()) return why;
  }
  if (::mkdir(path.c_str(), 0700) == 0) return "";
  // Saved now, because the stat below may overwrite errno.
  const int error = errno;
  // Another program may have made the folder since the first stat. A name with a trailing slash
  // also lands here, since the recursion has just made the same folder.
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
  return "cannot make the folder " + path + ": " + reasonOf(error);
}

const char* nonEmpty(const char* value) { return value && *value ? value : nullptr; }

// The folder base/name, made when missing. Empty, or why it cannot be had.
std::string folderIn(const std::string& base, const char* name, std::string& path) {
  path = base + "/" + name;
  if (!fits(path)) return "the folder name " + path + " is too long";
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    // EEXIST is left for the second stat to judge: a folder made meanwhile passes, a dangling link
    // fails there.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      const int error = errno;
      return "cannot make the folder " + path + ": " + reasonOf(error);
    }
    if (::stat(path.c_str(), &info) != 0) {
      const int error = errno;
      return "cannot reach the folder " + path + ": " + reasonOf(error);
    }
  }
  if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
  return "";
}

// The maker folder inside the per-user base folder. Empty, or why it cannot be had.
std::string findFolder(const char* makerFolder, std::string& folder) {
  std::string base;
  if (const char* appData = nonEmpty(std::getenv("APPDATA"))) {
    // Named by the user, so it is taken as it is and never made.
    base = appData;
    struct stat info;
    // A bad APPDATA ends the search with an error; the XDG and HOME choices are not tried in its
    // place.
    if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return "APPDATA names " + base + ", which is not a folder that exists";
  } else {
    const char* dataHome = nonEmpty(std::getenv("XDG_DATA_HOME"));
    // A relative XDG_DATA_HOME is passed over and HOME is tried next.
    if (dataHome && dataHome[0] == '/') {
      base = dataHome;
    } else if (const char* home = nonEmpty(std::getenv("HOME"))) {
      base = std::string(home) + "/.local/share";
    } else {
      return "none of APPDATA, XDG_DATA_HOME and HOME is set";
    }
    if (std::string why = makeFolders(base); !why.empty()) return why;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return folderIn(base, makerFolder, folder);
}

}  // namespace

int32_t ensureFolder(const std::string& base, const char* name, std::string* out) {
  std::string path;
  if (!folderIn(base, name, path).empty()) return -1;
  if (out) *out = path;
  return 0;
}

// Runs the same search as perUserPath but hands the reason to the caller and prints nothing. Empty
// means the folder is there, possibly made by this very call.
std::string perUserFolderProblem(const char* makerFolder) {
  std::string folder;
  return findFolder(makerFolder, folder);
}

namespace {

// XDG_PICTURES_DIR="$HOME/Pictures" in a user-dirs.dirs file, with $HOME filled in; empty when
// the file names none.
std::string picturesFromUserDirs(const std::string& file, const std::string& home) {
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (!in) return "";
  std::string found;
  char line[4096];
  while (std::fgets(line, sizeof line, in)) {
    std::string text(line);
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The key must start the line, so commented-out or indented lines are skipped. The loop reads
    // on after a match, so the last valid line wins.
    if (text.rfind(key, 0) != 0) continue;
    const std::string::size_type end = text.find('"', key.size());
    if (end == std::string::npos) continue;
    found = text.substr(key.size(), end - key.size());
    if (found.rfind("$HOME", 0) == 0) found = home + found.substr(5);
  }
  std::fclose(in);
  // Anything still relative after the $HOME step is refused.
  return found.empty() || found[0] != '/' ? "" : found;
}

}  // namespace

int32_t picturesFolder(std::string& out) {
  std::string pictures;
  if (const char* named = nonEmpty(std::getenv("XDG_PICTURES_DIR"))) pictures = named;
  const char* home = nonEmpty(std::getenv("HOME"));
  if (pictures.empty() && home) {
    const char* config = nonEmpty(std::getenv("XDG_CONFIG_HOME"));
    pictures = picturesFromUserDirs((config ? std::string(config) : std::string(home) + "/.config") + "/user-dirs.dirs", home);
  }
  // Tested left to right; the first failure leads to the fallback below. folderIn may already have
  // written to out by then, so out means something only when STATUS_OK is returned.
  if (!pictures.empty() && makeFolders(pictures).empty() && folderIn(pictures, "zev", out).empty()) return STATUS_OK;
  std::string marker;
  if (perUserPath(MAKER_FOLDER, "x", &marker) != STATUS_OK) return STATUS_FAILED;
  // The marker is the folder plus "/x", and no such file is made; cutting two characters leaves
  // the folder.
  out = marker.substr(0, marker.size() - 2);
  return STATUS_OK;
}

int32_t perUserPath(const char* makerFolder, const char* fileName, std::string* out) {
  std::string folder;
  std::string why = findFolder(makerFolder, folder);
  std::string path = folder + "/" + fileName;
  if (why.empty() && !fits(path)) why = "the path of " + std::string(fileName) + " is too long";
  if (!why.empty()) {
    // Said once: every later save would only fail the same way.
    static std::atomic<bool> told{false};
    // exchange returns the old value, so just one caller prints, even when several threads fail
    // together.
    if (!told.exchange(true))
      std::fprintf(stderr, "zev: %s; settings and records cannot be kept\n", why.c_str());
    return -1;
  }
  if (out) *out = path;
  return 0;
}

int32_t removeStaleSaveTemporaries() {
  int32_t removed = 0;
  std::string folder;
  if (!findFolder(MAKER_FOLDER, folder).empty()) return 0;
  for (const char* name : {SETTINGS_FILE_NAME, BACKUP_FILE_NAME})
    removed += removeStaleTemporaries(folder + "/" + name);
  return removed;
}

}  // namespace zev
