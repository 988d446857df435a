#pragma once
// The board: the long-lived objects of the game program and the state every screen shares. Start-up
// fills one, shutdown empties it in reverse order of creation, and the screens get it by
// reference, so a test builds one with just the parts a screen needs. The game's own data (map,
// backup data, demo seed) is not on it: that is the game's (game/game_data.h).

#include <cstdint>

#include "core/boot_console.h"
#include "core/frame.h"
#include "core/replay_session.h"
#include "files/data_archive.h"
#include "files/settings.h"
#include "game/random.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/sprite_layer.h"
#include "input/input.h"
#include "music/output/game_music.h"
#include "platform/window.h"
#include "sfx/sound_effects.h"
#include "video/display_window.h"

namespace zev {

struct Game;

constexpr int32_t FONT_COUNT = 8;
constexpr int32_t SPRITE_LAYER_COUNT = 9;
constexpr int32_t LAYER_IMAGE_COUNT = 5;
constexpr int16_t GAME_WIDTH = 224;
constexpr int16_t GAME_HEIGHT = 288;

struct Board {
  // Objects.
  DisplayWindow display;
  Font fonts[FONT_COUNT];  // font 0 is the base font
  SpriteLayer spriteLayers[SPRITE_LAYER_COUNT];
  Input input;
  SoundEffects soundEffects;
  DataArchive archive;  // open from start-up to the end of the boot
  Settings settings = defaultSettings();
  Bitmap* gameBitmap = nullptr;
  Bitmap* layerImages[LAYER_IMAGE_COUNT] = {};
  GameMusic music;  // the driver's handle, the song and the music-open flag
  Random random;    // the generator the calibration and the game draw from

  // State set by start-up.
  int32_t exitCode = 0;
  uint32_t frameCounter = 0;
  // The one quit flag: cleared when the window asks to quit or the service menu exits to the
  // shell; presentFrame then returns QUIT_STATUS.
  int32_t running = 1;
  int32_t overlayRestore = 1;
  int32_t cursorBlink = 0;
  int32_t frameRate = 60;
  int32_t musicTuning = DEFAULT_TUNING;
  int32_t musicTempo = DEFAULT_TEMPO;

  // Derived from the settings.
  uint16_t requestedWidth = 0;
  uint16_t requestedHeight = 0;
  int32_t rotated = 0;
  int32_t stretch = 0;
  int32_t scanLines = 0;
  int32_t windowed = 0;
  int32_t showFps = 0;
  int32_t musicOn = 1;
  int32_t syncMethod = -SYNC_CLOCK;
  double displayGamma = 1.4;  // gamma10 x 0.1

  // Decided after the display mode is set.
  int32_t doubled = 0;
  int32_t originX = 0;
  int32_t originY = 0;

  // Kept by the frame presentation from call to call; the boot console whose cursor it blinks.
  FrameState frame;
  BootConsole console;

  // The game being played while playGame runs, for tools that watch it (traces); none otherwise.
  const Game* game = nullptr;
  // What the program is showing, in a word, for traces: boot, calibration, service, notice, game.
  const char* screen = "start";
  // A run being recorded into a replay or played back from one.
  ReplaySession replay;
  // The music is never rendered, whatever the settings say: a verifier's run, whose replay holds
  // every answer the sound gave, needs none of it.
  bool musicSilenced = false;

  // The game is paused (no game frame advances) and the frames it has been paused for.
  int32_t paused = 0;
  uint32_t pausedFrames = 0;
  // Where the window of the last run was, to open this one there.
  bool windowPlaced = false;
  platform::WindowPlacement windowPlacement;
};

inline Font& baseFont(Board& board) { return board.fonts[0]; }

// Puts the state set by start-up back to its first values and forgets the frame presentation's
// state, as at the start of a run (the objects are left alone).
void resetBoardState(Board& board);
// Derives the values of the second group from board.settings.
void deriveFromSettings(Board& board);

}  // namespace zev
