#pragma once
// The game's own data, loaded by the boot and kept for the whole run: the stage map, the backup
// data (saved by the game top at the end of a run) and the seed the demo recording was made with.
// The recorded frames themselves stay in the input's playback buffer.

#include <cstdint>

#include "game/backup_data.h"
#include "game/stage_map_file.h"

namespace zev {

struct GameData {
  StageMap stageMap;
  BackupData backupData = {};
  uint32_t demoSeed = 0;
  // How the boot's load of the backup file went: a file that could not be read (rather than one
  // missing or found damaged) is left as it is on disk, so its records are never overwritten.
  int32_t backupLoadStatus = 0;
  // Off for a run that only plays a replay again to check it: the player's file stays as it is.
  bool savesBackup = true;
};

// Saves the backup data unless the boot could not read the file it came from. A failed save is
// said once on stderr; the player is not interrupted.
void saveGameBackup(GameData& data);

}  // namespace zev
