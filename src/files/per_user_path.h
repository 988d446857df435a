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
// base folder) when missing; a folder named by APPDATA is never made. 0, or -1 when no base
// folder is known, a folder cannot be made, something that is not a folder is in the way, or the
// path would not fit PATH_MAX. The first failure in a process says why on stderr, once, since
// nothing the programs keep can be saved then.
int32_t perUserPath(const char* makerFolder, const char* fileName, std::string* out);

// Why perUserPath fails, as a sentence for a message; empty when it does not.
std::string perUserFolderProblem(const char* makerFolder);

// Makes sure that base/name exists as a folder. 0 or -1.
int32_t ensureFolder(const std::string& base, const char* name, std::string* out);

// The folder for the pictures a player takes of the game: "zev" in the user's pictures folder
// ($XDG_PICTURES_DIR, else the one named in $XDG_CONFIG_HOME/user-dirs.dirs or
// ~/.config/user-dirs.dirs), made when missing; else the per-user maker folder. 0 or -1.
int32_t picturesFolder(std::string& out);

// Start-up clean-up: removes what saves of the settings and the backup data that were cut short
// left in the per-user folder (see removeStaleTemporaries; saves in progress are safe). Returns
// the number of files removed.
int32_t removeStaleSaveTemporaries();

}  // namespace zev
