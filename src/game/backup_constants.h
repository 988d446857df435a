#pragma once
// The scrambling of the backup data file, shared by the game (which writes the file) and zevrank
// (which reads it). Changing any value makes every existing backup file unreadable.

#include <array>
#include <cstdint>

namespace zev {

// Bit b of a stored byte moves to bit BACKUP_BIT_PERMUTATION[b] before the XOR.
constexpr std::array<uint8_t, 8> BACKUP_BIT_PERMUTATION = {3, 6, 0, 5, 1, 7, 4, 2};
constexpr uint8_t BACKUP_XOR_MASK = 0x5D;

// The check value runs over the stored bytes: rotate left by BACKUP_CHECK_SHIFT, XOR the byte.
// The bits shifted out at the top come back at the bottom, so that every byte of the file
// still counts at the end and a damaged early byte cannot go unnoticed.
constexpr uint32_t BACKUP_CHECK_START = 0x7A3C91E5u;
constexpr int BACKUP_CHECK_SHIFT = 5;

}  // namespace zev
