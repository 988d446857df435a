/*
 * Fingerprints the installed rules for a replay: the program version, and a size and CRC-32 for
 * the demo recording and for the archive, stage map and song files.
 */
#include "app/rules_identity.h"

#include <vector>

#include "app/boot_sequence.h"
#include "archive_constants.h"
#include "build_info.h"
#include "common/crc32.h"
#include "common/status.h"
#include "files/data_folders.h"
#include "files/file_layer.h"
#include "game/stage_map_file.h"
#include "music/output/game_music.h"
#include "platform/resources.h"

namespace zev {
namespace {

// Larger than any of the game's data files will be.
constexpr uint64_t DATA_FILE_MAX_BYTES = 64u << 20;

RulesCheck checkOf(std::span<const uint8_t> bytes) {
  return {static_cast<uint32_t>(bytes.size()), crc32(bytes)};
}

int32_t checkFile(const char* name, RulesCheck& check) {
  std::vector<uint8_t> bytes;
  const int32_t status = readWholeFile(findDataFile(name).path, bytes, DATA_FILE_MAX_BYTES);
  if (status == STATUS_OK) check = checkOf(bytes);
  return status;
}

}  // namespace

// Tries all three files even after a failure, but returns the first failing status. If the archive
// reads and the stage map does not, the song is still checked, the stage map's entry stays as
// reset, and its status is returned.
int32_t installedRules(RulesIdentity& rules) {
  rules = RulesIdentity{};
  setRulesVersion(rules, PROGRAM_VERSION);
  rules.demo = checkOf(platform::findResource(DEMO_RESOURCE_NAME));
  int32_t status = checkFile(ARCHIVE_FILE_NAME, rules.archive);
  if (const int32_t s = checkFile(STAGE_MAP_FILE, rules.stageMap); status == STATUS_OK) status = s;
  if (const int32_t s = checkFile(SONG_FILE_NAME, rules.song); status == STATUS_OK) status = s;
  return status;
}

}  // namespace zev
