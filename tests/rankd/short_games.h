#pragma once
// Real replays for the web ranking's tests: short games of a scripted player (fire held now and
// then, no dodging, so that three lives go in about 2,000 frames), recorded by zevheadless as the
// game keeps every credit. The same count and seed give the same games.

#include <cstdint>
#include <string>
#include <vector>

#include "game/replay.h"

namespace zev::test {

struct ShortGame {
  std::string path;
  std::vector<uint8_t> bytes;
  ReplayRecord record;  // as the recorder saw the game end
};

// At least `games` games (the script plans a few more), made by zevheadless runs of a few games
// each, `processes` at once, into folder.
std::vector<ShortGame> makeShortGames(const std::string& folder, int games, uint32_t seed, int processes = 1);

// The password of a game's record with the start digit.
std::string passwordOf(const ReplayRecord& record, int digit);

}  // namespace zev::test
