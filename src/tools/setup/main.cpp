// zevsetup: the settings dialog of the game.
#include <QApplication>

#include "platform/common/classic_modes.h"
#include "tools/setup/dialog_style.h"
#include "tools/setup/info_options.h"
#include "tools/setup/setup_tool.h"

namespace {

constexpr const char* HELP =
    "usage: zevsetup\n"
    "The settings dialog of the game: display mode, scan lines, stretch, gamma, orientation,\n"
    "frame pacing, music and the FPS counter, kept in zev.ini in the per-user folder.\n"
    "\n"
    "  --version   the version, and exit\n"
    "  --help      this text, and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Only a lone --help or --version gives 0; -1 means go on, hence the test for code >= 0. The
  // call stays ahead of QApplication, whose constructor already needs a display.
  if (const int code = zev::tools::answerInfoOption(argc, argv, "zevsetup", HELP); code >= 0) return code;
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("zevsetup"));
  // Must come before the dialog is built, since its layout is measured in this font.
  zev::dialogs::installDialogFont();
  return zev::dialogs::runSetupTool(zev::platform::classicDisplayModes());
}
