#pragma once
// The arcade-style service menu and its screens. Each screen runs one pass per presented frame
// and returns at once when the program is quitting.

#include "game/backup_data.h"

namespace zev {

struct Board;

// "CALIBRATE MONITOR" runs the pacing calibration, which belongs to the program's top above
// this menu; the top hands it in.
using CalibrationScreen = void (*)(Board& board);

// Returns on "RETURN TO GAME", on "EXIT TO SHELL" (which clears board.running) or when quitting.
// The statistics show, and the clear empties, backupData.
void serviceMenu(Board& board, BackupData& backupData, CalibrationScreen calibrate);

void monitorTest(Board& board);
void inputTest(Board& board);
void soundTest(Board& board);
void statisticsScreen(Board& board, const BackupData& backupData);
// Clears the records in memory only; the game top's save writes them.
void clearBackupScreen(Board& board, BackupData& backupData);

}  // namespace zev
