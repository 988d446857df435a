#pragma once
// The arcade-style service menu and its screens. Each screen runs one pass per presented frame
// and returns at once when the program is quitting.

namespace zev {

// "CALIBRATE MONITOR" runs the pacing calibration, which belongs to the program's top above
// this menu; the top hands it in.
using CalibrationScreen = void (*)();

// Returns on "RETURN TO GAME", on "EXIT TO SHELL" (which clears `running`) or when quitting.
void serviceMenu(CalibrationScreen calibrate);

void monitorTest();
void inputTest();
void soundTest();
void statisticsScreen();
void clearBackupScreen();

}  // namespace zev
