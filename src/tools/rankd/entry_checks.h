#pragma once
// What the entry form accepts: a password that decodes to a record the game can make, and a
// player's name.

#include <cstdint>
#include <string>
#include <string_view>

#include "game/ranking_password.h"

namespace zev::rankd {

constexpr int NAME_MAX_CHARACTERS = 16;
// Longer input is refused before it is decoded; a password with dashes and a few spaces fits.
constexpr size_t PASSWORD_INPUT_MAX_BYTES = 64;
// The game stops adding score here, so no backup file can hold more.
constexpr uint32_t GAME_SCORE_CAP = 999'999'999;

// FACTORY_RECORD: the record of the fresh rankings a new installation starts with.
enum class PasswordVerdict { OK, NOT_A_PASSWORD, DOES_NOT_DECODE, NOT_A_GAME_RECORD, FACTORY_RECORD };

struct CheckedPassword {
  DecodedPassword record{};
  std::string canonical;  // as zevrank shows it: capitals, four groups joined by "-"
};

PasswordVerdict checkPassword(std::string_view text, CheckedPassword& out);

// DIRECTION_CONTROL: a bidirectional embedding, override, isolate or mark, which would turn
// what follows the name on a page around. INVISIBLE: nothing in it that shows (only format
// characters, fillers and the like).
enum class NameVerdict { OK, EMPTY, TOO_LONG, CONTROL_CHARACTER, NOT_UTF8, DIRECTION_CONTROL, INVISIBLE };

// Trims white space (also the ideographic space) at both ends into `name`, then checks it.
NameVerdict checkName(std::string_view text, std::string& name);

}  // namespace zev::rankd
