// zevrank: shows the ranking password of the best score in the game's backup data.
#include <QApplication>

#include "tools/rank/rank_tool.h"
#include "tools/setup/dialog_style.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("zevrank"));
  zev::dialogs::installDialogFont();
  return zev::dialogs::runRankTool();
}
