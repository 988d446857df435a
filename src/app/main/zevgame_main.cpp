// The game program: the whole game over the SDL platform backend.
#include <memory>

#include "app/entry.h"
#include "core/board.h"
#include "game/game_data.h"

int main() {
  auto board = std::make_unique<zev::Board>();
  auto data = std::make_unique<zev::GameData>();
  return zev::gameMain(*board, *data);
}
