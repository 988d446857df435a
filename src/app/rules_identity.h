#pragma once
// The rules this program plays by, as a replay names them: the program's version, and the size
// and CRC-32 of every piece of data that decides play (zev.dat, zev.map and zev.ixm where the
// game finds them, and the demo recording built into the program).

#include <cstdint>

#include "game/replay.h"

namespace zev {

// 0, or the status of the first data file that cannot be read (its check then stays 0, so that
// no replay's rules match it).
int32_t installedRules(RulesIdentity& rules);

}  // namespace zev
