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

#include "game/game.h"
#include "graphics/sprite_layer.h"

namespace zev {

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
  PilotSeen bullets[BULLET_COUNT];
  PilotSeen enemies[ENEMY_COUNT];
  PilotSeen rocks[ROCK_COUNT];
  PilotSeen boss;
  PilotSeen cells[MAP_CELLS];
  int16_t cellSize;
  bool shotsFlying;  // a shot of the player's is in the air
};

struct Pilot {
  PilotOptions options;
  uint32_t random = 1;
  PilotTrack bullets[BULLET_COUNT] = {};
  PilotTrack enemies[ENEMY_COUNT] = {};
  PilotTrack rocks[ROCK_COUNT] = {};
  PilotTrack boss = {};
  PilotTrack cells[MAP_CELLS] = {};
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
PilotControls steerPilot(Pilot& pilot, std::span<const SpriteLayer* const, GAME_LAYERS> layers);

}  // namespace zev
