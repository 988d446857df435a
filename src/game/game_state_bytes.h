#pragma once
// A game's state as bytes: everything a Game holds between two frames (its variables, the flow,
// the starfield, the map, the director, the pools, the player, the HUD, the banners, the
// generator and the records), without its resources, so that the state can be kept in a file
// and put into another game bound to the same data. Every number is big-endian; the layout is in
// docs/formats/snapshot.md.

#include <cstdint>
#include <span>
#include <vector>

#include "game/game.h"

namespace zev {

constexpr uint16_t GAME_STATE_VERSION = 1;

std::vector<uint8_t> encodeGameState(const Game& game);

// Puts the state into a game bound to its resources (createGame), which it keeps. 0;
// STATUS_READ_FAILED when the bytes end early; STATUS_BAD_FORMAT for another version, bytes left
// over, or a value that no game holds (a state beyond its table, a count or a timer out of its
// range, a map section the game's stage map does not have). On failure the game is unchanged.
int32_t decodeGameState(std::span<const uint8_t> bytes, Game& game);

}  // namespace zev
