// zevsetup: the settings dialog of the game.
#include <QApplication>

#include "platform/common/classic_modes.h"
#include "tools/setup/dialog_style.h"
#include "tools/setup/setup_tool.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("zevsetup"));
  zev::dialogs::installDialogFont();
  return zev::dialogs::runSetupTool(zev::platform::classicDisplayModes());
}
