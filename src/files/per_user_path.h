#pragma once
// The per-user data folder shared by the three programs: $APPDATA when set and not empty,
// otherwise $XDG_DATA_HOME, otherwise $HOME/.local/share; inside it the maker folder.

#include <cstdint>
#include <string>

namespace zev {

constexpr const char* MAKER_FOLDER = "vaskel";
constexpr const char* SETTINGS_FILE_NAME = "zev.ini";
constexpr const char* BACKUP_FILE_NAME = "zev.ee";

// Builds base/makerFolder/fileName, creating the maker folder (and, for the XDG fallbacks, the
// base folder) when missing. 0, or -1 when no base folder is known, a folder cannot be made,
// something that is not a folder is in the way, or the path would not fit PATH_MAX.
int32_t perUserPath(const char* makerFolder, const char* fileName, std::string* out);

// Makes sure that base/name exists as a folder. 0 or -1.
int32_t ensureFolder(const std::string& base, const char* name, std::string* out);

}  // namespace zev
