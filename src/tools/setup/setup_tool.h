#pragma once
// zevsetup from start to end: find and read the settings file, run the dialog, save what the
// user confirmed. Returns the program's exit code: 0, or SETUP_FAILED after a fatal message.

#include <vector>

#include "platform/display.h"

namespace zev::dialogs {

constexpr int SETUP_FAILED = -1;

int runSetupTool(const std::vector<platform::DisplayMode>& displayModes);

}  // namespace zev::dialogs
