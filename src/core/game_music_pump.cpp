#include "core/game_music_pump.h"

namespace zev {

// The music driver joins here once it exists; until then there is nothing to pump.
int32_t pumpGameMusic() { return 0; }

}  // namespace zev
