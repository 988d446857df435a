/*
 * Defines the program's shared objects and state with their start-up values. resetGlobals puts the
 * run state back, while deriveFromSettings recomputes the display, music and pacing choices from a
 * settings record; neither touches the other's group.
 */
#include "core/globals.h"

namespace zev {

DirectDrawWindow gameDisplay;
Font fonts[FONT_COUNT];
SpriteLayer spriteLayers[SPRITE_LAYER_COUNT];
Input gameInput;
SoundEffects gameSoundEffects;
DataArchive gameArchive;
Settings gameSettings = defaultSettings();
Bitmap* gameBitmap = nullptr;
Bitmap* layerImages[LAYER_IMAGE_COUNT] = {};

GameMusic gameMusic;
StageMap stageMap;
BackupData backupData;
uint32_t demoSeed = 0;
Random gameRandom;

int32_t exitCode = 0;
uint32_t frameCounter = 0;
int32_t running = 1;
int32_t overlayRestore = 1;
int32_t cursorBlink = 0;
int32_t frameRate = 60;
int32_t musicTuning = 444;
int32_t musicTempo = 100;
int32_t startPower = 1;

uint16_t requestedWidth = 0;
uint16_t requestedHeight = 0;
int32_t rotated = 0;
int32_t stretch = 0;
int32_t scanLines = 0;
int32_t windowed = 0;
int32_t showFps = 0;
int32_t musicOn = 1;
int32_t syncMethod = -1;
double displayGamma = 1.4;

int32_t doubled = 0;
int32_t originX = 0;
int32_t originY = 0;

// Only forgets the gameBitmap pointer and frees nothing, so the bitmap's owner must release it
// separately. The doubling, the origin and demoSeed also keep their values.
void resetGlobals() {
  exitCode = 0;
  gameBitmap = nullptr;
  frameCounter = 0;
  running = 1;
  overlayRestore = 1;
  cursorBlink = 0;
  frameRate = 60;
  musicTuning = 444;
  musicTempo = 100;
  startPower = 1;
}

void deriveFromSettings(const Settings& s) {
  requestedWidth = s.displayWidth;
  requestedHeight = s.displayHeight;
  stretch = s.displayFlags & DISPLAY_STRETCH ? 1 : 0;
  scanLines = s.displayFlags & DISPLAY_SCAN_LINES ? 1 : 0;
  windowed = s.displayFlags & DISPLAY_WINDOWED ? 1 : 0;
  // Reads windowed, so it must come after that assignment; a window is never rotated.
  rotated = s.rotated != 0 && !windowed ? 1 : 0;
  showFps = s.options & OPTION_SHOW_FPS ? 1 : 0;
  musicOn = s.options & OPTION_MUSIC ? 1 : 0;
  // All negative methods become -1: a stored -3 gives -1, while 2 stays 2.
  syncMethod = s.syncMethod < 0 ? -1 : s.syncMethod;
  displayGamma = s.gamma10 * 0.1;
}

}  // namespace zev
