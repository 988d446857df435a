/*
 * Writes the backup data to disk if the run's setting and the boot's load status both allow it.
 */
#include "game/game_data.h"

#include <cstdio>
#include <string>

#include "common/status.h"

namespace zev {

void saveGameBackup(GameData& data) {
  if (!data.savesBackup || !backupMayBeReplaced(data.backupLoadStatus)) return;
  std::string message;
  if (saveBackupData(data.backupData, &message) != STATUS_OK && !message.empty())
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace zev
