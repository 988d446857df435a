#include "tools/setup/setup_tool.h"

#include <cerrno>
#include <string>

#include "files/file_layer.h"
#include "files/per_user_path.h"
#include "files/settings.h"
#include "tools/setup/dialog_style.h"
#include "tools/setup/setup_dialog.h"

namespace zev::dialogs {
namespace {

// The message, and below it the path and the reason the system gave.
void showError(const char* text, const std::string& why) {
  showErrorBox(QStringLiteral("Error"), QString::fromUtf8(text), QString::fromStdString(why));
}

}  // namespace

int runSetupTool(const std::vector<platform::DisplayMode>& displayModes) {
  std::string path;
  if (perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, &path) != 0) {
    showError("設定ファイルを作成できません。", perUserFolderProblem(MAKER_FOLDER));
    return SETUP_FAILED;
  }
  // What a save of this tool or of the game left when it was cut short.
  removeStaleSaveTemporaries();

  Settings settings;
  int32_t status = loadSettings(path, settings);
  if (status != 0 && status != ENOENT) {
    showError("設定ファイルを読み込めません。\n標準の設定を使用します。", fileFailureText(path, status));
  }
  const Settings loaded = settings;
  // Without a readable file there is nothing on disk that matches the record, so OK writes it.
  const bool fileHoldsRecord = status == 0;

  // The mode list comes from the platform layer's fixed table, so unlike a display driver it
  // cannot fail to be made; there is no failure to report before the dialog.
  SetupDialog dialog(settings, displayModes);
  if (dialog.exec() < 1) return 0;
  if (fileHoldsRecord && settings == loaded) return 0;

  if (status = saveSettings(path, settings); status != 0) {
    showError("設定ファイルの保存に失敗しました。", fileFailureText(path, status));
    return SETUP_FAILED;
  }
  return 0;
}

}  // namespace zev::dialogs
