#include "core/game_music_pump.h"

#include "core/globals.h"

namespace zev {

int32_t pumpGameMusic() { return pumpMusic(gameMusic); }

}  // namespace zev
