// Saves the backup data and the settings over and over with the programs' own save functions, two
// contents taking turns, so that scripts/kill-during-save.sh can kill it in the middle of a save:
//   zev_save_driver references FOLDER  writes the four files a save can leave: ee.0 ee.1 ini.0 ini.1
//   zev_save_driver save N             saves content N (0 or 1) once
//   zev_save_driver loop               saves 0, 1, 0, 1, ... until it is killed
//   zev_save_driver start              what the programs do at start-up: clear save leftovers
// The files are the real ones, zev.ee and zev.ini in the per-user folder ($APPDATA/vaskel).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_layer.h"
#include "files/per_user_path.h"
#include "files/settings.h"
#include "game/backup_data.h"

namespace {

zev::BackupData backupContent(int n) {
  zev::BackupData data;
  zev::clearBackupData(data);
  data.scoreRanking[0] = {123450u + static_cast<uint32_t>(n), static_cast<int16_t>(7 + n), 203, 0};
  data.characterStats[4].starts = 1000u * static_cast<uint32_t>(n + 1);
  return data;
}

zev::Settings settingsContent(int n) {
  zev::Settings settings = zev::defaultSettings();
  settings.displayWidth = n ? 800 : 640;
  settings.displayHeight = n ? 600 : 480;
  settings.gamma10 = static_cast<uint8_t>(10 + n);
  return settings;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "zev_save_driver: %s\n", message.c_str());
  return 1;
}

int save(int n) {
  std::string settingsPath;
  if (zev::perUserPath(zev::MAKER_FOLDER, zev::SETTINGS_FILE_NAME, &settingsPath) != 0)
    return fail("no per-user folder");
  std::string message;
  if (zev::saveBackupData(backupContent(n), &message) != 0) return fail(message);
  if (int32_t status = zev::saveSettings(settingsPath, settingsContent(n)); status != 0)
    return fail(zev::fileFailureText(settingsPath, status));
  return 0;
}

int references(const std::string& folder) {
  for (int n = 0; n < 2; ++n) {
    std::array<uint8_t, zev::BACKUP_FILE_SIZE> backup;
    zev::encodeBackupData(backupContent(n), backup);
    std::array<uint8_t, zev::SETTINGS_FILE_SIZE> settings;
    zev::encodeSettings(settingsContent(n), settings.data());
    const std::string ee = folder + "/ee." + std::to_string(n);
    const std::string ini = folder + "/ini." + std::to_string(n);
    if (int32_t status = zev::replaceFileContents(ee, backup); status != 0) return fail(zev::fileFailureText(ee, status));
    if (int32_t status = zev::replaceFileContents(ini, settings); status != 0)
      return fail(zev::fileFailureText(ini, status));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "references" && argc == 3) return references(argv[2]);
  if (command == "save" && argc == 3) return save(std::atoi(argv[2]) ? 1 : 0);
  if (command == "start" && argc == 2) {
    zev::removeStaleSaveTemporaries();
    return 0;
  }
  if (command == "loop" && argc == 2) {
    for (int n = 1;; n ^= 1)
      if (save(n) != 0) return 1;
  }
  std::fprintf(stderr, "usage: zev_save_driver references FOLDER | save N | loop | start\n");
  return 2;
}
