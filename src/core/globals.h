#pragma once
// The long-lived objects and state of the game program, in one place. Start-up creates and
// fills them, shutdown destroys them in reverse order; every screen reaches them from here.

#include <cstdint>

#include "files/data_archive.h"
#include "files/settings.h"
#include "game/backup_data.h"
#include "game/random.h"
#include "game/stage_map_file.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/sprite_layer.h"
#include "input/input.h"
#include "music/game_music.h"
#include "sfx/sound_effects.h"
#include "video/direct_draw_window.h"

namespace zev {

constexpr int32_t FONT_COUNT = 8;
constexpr int32_t SPRITE_LAYER_COUNT = 9;
constexpr int32_t LAYER_IMAGE_COUNT = 5;
constexpr int16_t GAME_WIDTH = 224;
constexpr int16_t GAME_HEIGHT = 288;

// Objects.
extern DirectDrawWindow gameDisplay;
extern Font fonts[FONT_COUNT];  // font 0 is the base font
extern SpriteLayer spriteLayers[SPRITE_LAYER_COUNT];
extern Input gameInput;
extern SoundEffects gameSoundEffects;
extern DataArchive gameArchive;  // open from start-up to the end of the boot
extern Settings gameSettings;
extern Bitmap* gameBitmap;
extern Bitmap* layerImages[LAYER_IMAGE_COUNT];

// Loaded or opened by the boot and kept for the whole run.
extern GameMusic gameMusic;      // the driver's handle, the song and the music-open flag
extern StageMap stageMap;
extern BackupData backupData;
extern uint32_t demoSeed;        // the seed the demo recording was made with
extern Random gameRandom;        // the generator the calibration and the game draw from

inline Font& baseFont() { return fonts[0]; }

// State set by start-up.
extern int32_t exitCode;
extern uint32_t frameCounter;
extern int32_t running;
extern int32_t overlayRestore;
extern int32_t cursorBlink;
extern int32_t frameRate;
extern int32_t musicTuning;
extern int32_t musicTempo;
extern int32_t startPower;

// Derived from the settings.
extern uint16_t requestedWidth;
extern uint16_t requestedHeight;
extern int32_t rotated;
extern int32_t stretch;
extern int32_t scanLines;
extern int32_t windowed;
extern int32_t showFps;
extern int32_t musicOn;
extern int32_t syncMethod;
extern double displayGamma;  // gamma10 x 0.1

// Decided after the display mode is set.
extern int32_t doubled;
extern int32_t originX;
extern int32_t originY;

// Sets the state above to its start-up values (also what a test calls to begin afresh).
void resetGlobals();
// Derives the second group from the settings record.
void deriveFromSettings(const Settings& settings);

}  // namespace zev
