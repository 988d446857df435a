// zevrank: shows the ranking password of the best score in the game's backup data.
#include <QApplication>

#include "tools/rank/rank_tool.h"
#include "tools/setup/dialog_style.h"
#include "tools/setup/info_options.h"

namespace {

constexpr const char* HELP =
    "usage: zevrank\n"
    "Shows the ranking password of the best score in the game's backup data (zev.ee in the\n"
    "per-user folder) and opens the web ranking's entry form and table.\n"
    "\n"
    "  --version   the version, and exit\n"
    "  --help      this text, and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Comes before QApplication, so the version and help texts need no display; a negative code lets
  // the dialog start.
  if (const int code = zev::tools::answerInfoOption(argc, argv, "zevrank", HELP); code >= 0) return code;
  QApplication app(argc, argv);
  // Desktops use this name to match the window to its launcher entry.
  QApplication::setDesktopFileName(QStringLiteral("zevrank"));
  // Qt's fonts need the QApplication above.
  zev::dialogs::installDialogFont();
  return zev::dialogs::runRankTool();
}
