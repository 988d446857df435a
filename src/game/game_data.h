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
};

}  // namespace zev
