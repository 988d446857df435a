#pragma once
// The ranking password: the best score, its level, the hidden-mode flag and the character,
// packed with a check value into an 80-bit register, mixed with the shared key and written as
// 16 symbols in four groups ("XXXX-XXXX-XXXX-XXXX"). The web ranking reverses the mixing with
// the same key, so decodePassword here is exactly what the site runs.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zev {

constexpr int PASSWORD_SYMBOLS = 16;
constexpr int PASSWORD_TEXT_LENGTH = 19;  // with the three dashes
constexpr int PASSWORD_PAYLOAD_SIZE = 9;

using PasswordPayload = std::array<uint8_t, PASSWORD_PAYLOAD_SIZE>;

// p0 to p8 of a record, seven bits each, with the check value in p4 (bit 7 not yet set).
PasswordPayload passwordPayload(uint32_t score, int16_t level, uint8_t character);

// The password for a record; startDigit (0 to 9) places the payload in the register.
std::string makePassword(uint32_t score, int16_t level, uint8_t character, int startDigit);

// The start digit zevrank uses: from the low 32 bits of the settings file's creation time as a
// Windows file time (100 ns steps since 1601), or from the score when there is no settings file.
int startDigitFromFileTime(uint64_t windowsFileTime);
int startDigitFromScore(uint32_t score);

// Seconds and nanoseconds since 1970 as a Windows file time.
uint64_t windowsFileTime(int64_t unixSeconds, uint32_t nanoseconds);

// The record a password stands for, as zevrank shows it (UTF-8), e.g. for score 12345 on level
// 7 with character 203: "記録： 僕、七区、一二三四五〇点". A hidden-mode level has "枢" before it.
std::string recordText(uint32_t score, int16_t level, uint8_t character);

// The character's one-character name (UTF-8); "？" for a code outside 202 to 216.
std::string characterName(uint8_t character);

struct DecodedPassword {
  uint32_t score;
  int16_t level;      // the level's low byte as a signed number: -128 to 127, negative when hidden
  bool hidden;
  uint8_t character;  // glyph code, 202 + the four character bits
  int startDigit;
};

// Reads a password as a player types it: case does not matter, dashes and spaces are skipped.
// 0; -208 when it is not 16 symbols of the alphabet; -50 when no start digit gives a payload
// whose check value, marker bits and overlapping score bits all agree.
int32_t decodePassword(std::string_view text, DecodedPassword& out);

}  // namespace zev
