#pragma once
// The parts of the game's flow that its two files share: the title and the character select in
// title_select.cpp, the passes and the credit loop in game_flow.cpp.

#include <cstdint>

#include "game/game.h"

namespace zev::flow {

constexpr uint32_t FIRE_BUTTONS = 0x3;     // buttons 0 and 1
constexpr uint32_t SERVICE_BUTTONS = 0xC;  // buttons 2 and 3 together

inline bool held(const Game& g, uint32_t buttons) { return (g.controls.heldButtons & buttons) == buttons; }
inline bool anyHeld(const Game& g, uint32_t buttons) { return (g.controls.heldButtons & buttons) != 0; }
inline bool anyTriggered(const Game& g, uint32_t buttons) { return (g.controls.triggeredButtons & buttons) != 0; }

// The picture the frame shows, from this frame on.
void compose(Game& g, Picture picture, bool highlight = false);

// The title, from the release of the fire buttons to its ranking phases and the title phase.
void enterTitle(Game& g);
void titleFrame(Game& g);
// The character select.
void enterSelect(Game& g);
void selectFrame(Game& g);

// The credit loop goes on after the title: the demo or a game.
void creditContinues(Game& g);
// A game begins with the character chosen.
void gameBegins(Game& g);

}  // namespace zev::flow
