#include "tools/rank/rank_tool.h"

#include <sys/stat.h>

#include <string>

#include "files/per_user_path.h"
#include "files/settings.h"
#include "game/backup_data.h"
#include "game/ranking_password.h"
#include "game/replay_folder.h"
#include "tools/rank/file_time.h"
#include "tools/rank/rank_dialog.h"
#include "tools/setup/dialog_style.h"

namespace zev::dialogs {
namespace {

// The digit follows the settings file, so that one installation keeps giving the same password
// for the same record.
int startDigit(uint32_t score) {
  std::string path;
  Settings settings;
  uint64_t created;
  if (perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, &path) == 0 &&
      loadSettings(path, settings) == 0 && fileCreationTime(path, created)) {
    return startDigitFromFileTime(created);
  }
  return startDigitFromScore(score);
}

}  // namespace

int runRankTool() {
  std::string path;
  struct stat info;
  if (backupDataPath(path) != 0 || ::stat(path.c_str(), &info) != 0) {
    showErrorBox(QStringLiteral("Zevra高得点番付"),
                 QStringLiteral("Zevraハイスコアファイルが見つかりません。\n"
                                "Zevraを遊んでからお試しください。"));
    return 1;
  }
  removeStaleSaveTemporaries();
  BackupData data{};
  const int32_t status = loadBackupData(path, data);
  // A record that fails its check could be anything a flipped byte made of it; the web ranking
  // would take its password all the same, so none is made.
  if (status != 0) {
    const bool damaged = backupFileState(status) == BackupFileState::DAMAGED;
    RankDialog dialog(QString(), damaged ? QStringLiteral("ハイスコアファイルが壊れています。")
                                         : QStringLiteral("ハイスコアファイルを読み込めません。"));
    dialog.exec();
    return 0;
  }

  const RankEntry& best = data.scoreRanking[0];
  // The rankings a fresh game starts with hold nobody's record; the web ranking refuses them.
  if (isFactoryRecord(best.score, best.level, best.character)) {
    RankDialog dialog(QString(), QStringLiteral("まだあなた自身の記録がありません。"));
    dialog.exec();
    return 0;
  }
  std::string password = makePassword(best.score, best.level, best.character, startDigit(best.score));
  std::string folder;
  std::string replay;
  if (perUserPath(MAKER_FOLDER, REPLAY_FOLDER_NAME, &folder) == 0)
    replay = findReplayOf(folder, best.score, best.level, best.character);
  RankDialog dialog(QString::fromLatin1(password.c_str()),
                    QString::fromStdString(recordText(best.score, best.level, best.character)),
                    QString::fromStdString(replay), QString::fromStdString(folder));
  dialog.exec();
  return 0;
}

}  // namespace zev::dialogs
