/*
 * Resets the run's shared state and turns the settings' flags into plain 0 or 1 values; the
 * settings themselves are only read.
 */
#include "core/board.h"

namespace zev {

void resetBoardState(Board& board) {
  board.exitCode = 0;
  board.frameCounter = 0;
  board.running = 1;
  board.overlayRestore = 1;
  board.cursorBlink = 0;
  board.frameRate = 60;
  board.musicTuning = DEFAULT_TUNING;
  board.musicTempo = DEFAULT_TEMPO;
  // Drops the frame clock and sets firstCall, so the next presentFrame builds a clock and sets up
  // the picture again.
  board.frame = FrameState{};
  board.console = BootConsole{};
}

void deriveFromSettings(Board& board) {
  const Settings& s = board.settings;
  board.requestedWidth = s.displayWidth;
  board.requestedHeight = s.displayHeight;
  board.stretch = s.displayFlags & DISPLAY_STRETCH ? 1 : 0;
  board.scanLines = s.displayFlags & DISPLAY_SCAN_LINES ? 1 : 0;
  board.windowed = s.displayFlags & DISPLAY_WINDOWED ? 1 : 0;
  // A window is never rotated, so windowed has to be derived first.
  board.rotated = s.rotated != 0 && !board.windowed ? 1 : 0;
  board.showFps = s.options & OPTION_SHOW_FPS ? 1 : 0;
  board.musicOn = s.options & OPTION_MUSIC && !board.musicSilenced ? 1 : 0;
  board.syncMethod = s.syncMethod < 0 ? -SYNC_CLOCK : s.syncMethod;  // automatic until calibrated
  board.displayGamma = s.gamma10 * 0.1;
}

}  // namespace zev
