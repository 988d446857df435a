#pragma once
// Where the game's data files (zev.dat, zev.ixm, zev.map) are looked for, in this order: the
// working folder, the program's own folder, the installed data folder (found from the program's
// folder, so that a moved install tree still works), then "zev" in every folder of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share). ZEV_DATA_DIR, when set and not empty,
// replaces the whole list: a folder the user names is the only one looked in.

#include <string>
#include <vector>

namespace zev {

constexpr const char* DATA_FOLDER_VARIABLE = "ZEV_DATA_DIR";

struct DataFileSearch {
  // The file found; when no folder has it, the name in the first folder looked in, so that the
  // reader fails on it with its own status for a missing file.
  std::string path;
  bool found = false;
  std::vector<std::string> folders;  // looked in, in order, up to the one that had it
  bool named = false;                // the one folder came from ZEV_DATA_DIR
};

// The running program's file (/proc/self/exe), or empty when it cannot be told.
std::string ownProgramPath();

// The folders of the search for a program at programPath (none of its own when empty), without
// repeats. Reads the working folder and the environment now.
std::vector<std::string> dataFolders(const std::string& programPath);

// The first of dataFolders that holds something named name. Whatever is there counts, so that a
// damaged or unreadable file is reported rather than passed over for another copy.
DataFileSearch findDataFile(const std::string& name, const std::string& programPath = ownProgramPath());

// "zev.map was not found in: /a, /b" for a search that found nothing.
std::string notFoundText(const std::string& name, const DataFileSearch& search);

}  // namespace zev
