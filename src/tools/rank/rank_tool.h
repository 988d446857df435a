#pragma once
// zevrank from start to end: read the backup data and the settings file's creation time, make
// the password of the best score and show it. Returns the exit code: 0, or 1 when there is no
// backup data to show.

namespace zev::dialogs {

int runRankTool();

}  // namespace zev::dialogs
