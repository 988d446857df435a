#pragma once
// The figures of the statistics screen, kept apart from the drawing so that they can be checked
// on their own.

#include <cstdint>
#include <string>

#include "game/backup_data.h"

namespace zev {

// One record for all characters: counts summed, the shortest game the smallest (from 65535),
// the bests the largest, the level the largest absolute value.
CharacterStats grandTotal(const BackupData& data);

// "%dh%02dm%02ds" of a time in seconds.
std::string formatPlayTime(uint32_t seconds);

// cleared / starts + 1 as "%.2f"; "1.00" for a character that never played.
std::string formatAverageLevel(const CharacterStats& stats);

}  // namespace zev
