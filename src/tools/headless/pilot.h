#pragma once
// The automatic pilot of the headless tool, for recording play and for tests. It plays from what
// a player sees, the sprite layers of the frame, and answers with one frame of controls: it dodges
// what it predicts will hit the player over the next frames, keeps tapping fire, lines up under
// what it can shoot and chases items. It remembers the last few positions of every sprite for
// their speeds and has a generator of its own, so a seed and the same pictures give the same play.
// The game never uses it.

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/sprite_layer.h"

namespace zev {

// Where the screen shows what, as a player learns it by watching: the sprite layers, the slots
// each kind of figure takes on them, and the glyphs that tell a bullet, an enemy, a hit and an
// explosion apart. The pilot knows no game code; a test holds these against the game's drawing.
namespace screen {
constexpr int32_t LAYERS = 9;
constexpr int32_t SHOT_LAYER = 1;    // the player's shots 0-11, bullets and items 12-62
constexpr int32_t ENEMY_LAYER = 3;   // the player 0, enemies 1-48
constexpr int32_t ROCK_LAYER = 4;    // rocks 1-16
constexpr int32_t BANNER_LAYER = 6;  // the boss 63
constexpr int32_t MAP_LAYER = 8;     // the map's cells
constexpr int32_t SHOT_COUNT = 12;
constexpr int32_t ENEMY_COUNT = 48;
constexpr int32_t ROCK_COUNT = 16;
constexpr int32_t BULLET_COUNT = 51;
constexpr int32_t FIRST_BULLET_SPRITE = 12;
constexpr int32_t BOSS_SPRITE = 63;
constexpr int32_t MAP_COLUMNS = 15;
constexpr int32_t MAP_CELLS = 17 * MAP_COLUMNS;
constexpr uint8_t GLYPH_BULLET = 77;
constexpr uint8_t GLYPH_ENEMY = 79;
constexpr uint8_t GLYPH_HIT_FLASH = 80;
constexpr uint8_t GLYPH_EXPLOSION = 81;
}  // namespace screen

struct PilotOptions {
  bool collectItems = true;     // the multiplier, power and rapid items
  bool collectCalm = false;     // bullets turn harmless, but so do the shots until a life is lost,
                                // and a boss that cannot be hurt never lets the stage end
  bool collectSpecial = false;  // the special item makes the rest of the game much harder
  // Handicaps, to play more like a person: what it sees is `reaction` frames old (it allows for
  // the moves it made since), a position of the stick is kept for at least `hold` frames, and
  // where it lines up under a target is off by up to `aimError` pixels either way.
  int32_t reaction = 0;
  int32_t hold = 0;
  int32_t aimError = 0;
};

constexpr int32_t PILOT_MAX_REACTION = 60;
constexpr int32_t PILOT_MAX_HOLD = 60;
constexpr int32_t PILOT_MAX_AIM_ERROR = 32;

struct PilotControls {
  int32_t stickX = 0;  // -1, 0, +1
  int32_t stickY = 0;
  uint32_t heldButtons = 0;  // bits 0 to 3; the caller derives the presses from the previous frame
};

constexpr int32_t PILOT_MEMORY = 8;

// One sprite slot as the pilot has watched it, newest position first. Positions are relative to
// the scrolling field for sprites that move with it, so that the player's own sideways moves do
// not show up as their speed.
struct PilotTrack {
  int16_t x[PILOT_MEMORY];
  int16_t y[PILOT_MEMORY];
  uint8_t glyph;
  uint8_t colour;     // its colour when it appeared (the enemies' colour tells their kind)
  bool withField;     // moves with the field (decided by its glyph when it appeared)
  int32_t seen;       // frames on screen in a row; 0 when not on screen
  int32_t glyphAge;   // frames it has shown its current glyph
};

// One frame as the pilot saw it: the sprites it watches, kept for as long as its reaction takes.
struct PilotSeen {
  int16_t x, y;
  uint8_t glyph, colour;
  bool visible;
};

struct PilotView {
  PilotSeen player;
  PilotSeen bullets[screen::BULLET_COUNT];
  PilotSeen enemies[screen::ENEMY_COUNT];
  PilotSeen rocks[screen::ROCK_COUNT];
  PilotSeen boss;
  PilotSeen cells[screen::MAP_CELLS];
  int16_t cellSize;
  bool shotsFlying;  // a shot of the player's is in the air
};

struct Pilot {
  PilotOptions options;
  uint32_t random = 1;
  PilotTrack bullets[screen::BULLET_COUNT] = {};
  PilotTrack enemies[screen::ENEMY_COUNT] = {};
  PilotTrack rocks[screen::ROCK_COUNT] = {};
  PilotTrack boss = {};
  PilotTrack cells[screen::MAP_CELLS] = {};
  uint32_t lastHeld = 0;
  int32_t lastMoveX = 0;
  int32_t lastMoveY = 0;
  int32_t target = -1;  // what it lined up under last frame
  int32_t homeX = 104;  // where it waits when nothing is to be shot
  int32_t homeY = 236;
  int32_t homeTimer = 0;
  // The handicaps' memory: the last frames seen (a ring, newest at `newest`), the moves made
  // since the oldest of them, the frames the stick has still to be kept where it is, and the
  // present aim error with the frames until it is drawn anew.
  std::vector<PilotView> views;
  std::vector<int8_t> movesX, movesY;
  int32_t newest = -1;
  int32_t viewsSeen = 0;
  int32_t oldestMove = 0;
  int32_t holdLeft = 0;
  int32_t aimShift = 0;
  int32_t aimTimer = 0;
};

void initPilot(Pilot& pilot, uint32_t seed, const PilotOptions& options = {});

// One frame of controls from the frame's sprite layers (GameResources::layers, after stepGame).
// Without a live player on screen it lets go of everything.
PilotControls steerPilot(Pilot& pilot, std::span<const SpriteLayer* const, screen::LAYERS> layers);

}  // namespace zev
