#include "tools/rankd/entry_checks.h"

#include <vector>

#include "common/status.h"
#include "game/backup_data.h"
#include "tools/rankd/utf8.h"

namespace zev::rankd {
namespace {

bool isWhiteSpace(int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isControl(int32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isDirectionControl(int32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Unicode's default-ignorable code points (joiners, format characters, variation selectors,
// the Hangul fillers, tags) and the blank braille pattern: a name of only these shows nothing.
bool showsNothing(int32_t c) {
  static const int32_t RANGES[][2] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160}, {0x17B4, 0x17B5},
      {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F}, {0x2800, 0x2800},
      {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const auto& r : RANGES)
    if (c >= r[0] && c <= r[1]) return true;
  return isWhiteSpace(c);
}

}  // namespace

PasswordVerdict checkPassword(std::string_view text, CheckedPassword& out) {
  if (text.size() > PASSWORD_INPUT_MAX_BYTES) return PasswordVerdict::NOT_A_PASSWORD;
  int32_t status = decodePassword(text, out.record);
  if (status == STATUS_BAD_FORMAT) return PasswordVerdict::NOT_A_PASSWORD;
  if (status != STATUS_OK) return PasswordVerdict::DOES_NOT_DECODE;
  // The four character bits reach one code past the last character.
  if (out.record.character >= FIRST_CHARACTER + CHARACTER_COUNT || out.record.score > GAME_SCORE_CAP)
    return PasswordVerdict::NOT_A_GAME_RECORD;
  // Letters in either case and any grouping decode alike; one record and start digit is one
  // password, so the stored form is the one zevrank shows.
  const DecodedPassword& r = out.record;
  out.canonical = makePassword(r.score, r.level, r.character, r.startDigit);
  if (isFactoryRecord(r.score, r.level, r.character)) return PasswordVerdict::FACTORY_RECORD;
  return PasswordVerdict::OK;
}

NameVerdict checkName(std::string_view text, std::string& name) {
  struct Piece {
    size_t begin, end;
    int32_t c;
  };
  std::vector<Piece> pieces;
  for (size_t at = 0; at < text.size();) {
    size_t begin = at;
    int32_t c = nextCodePoint(text, at);
    if (c < 0) return NameVerdict::NOT_UTF8;
    pieces.push_back({begin, at, c});
    if (pieces.size() > 4 * NAME_MAX_CHARACTERS + 64) return NameVerdict::TOO_LONG;
  }
  size_t first = 0, last = pieces.size();
  while (first < last && isWhiteSpace(pieces[first].c)) ++first;
  while (last > first && isWhiteSpace(pieces[last - 1].c)) --last;
  if (first == last) return NameVerdict::EMPTY;
  bool visible = false;
  for (size_t i = first; i < last; ++i) {
    if (isControl(pieces[i].c)) return NameVerdict::CONTROL_CHARACTER;
    if (isDirectionControl(pieces[i].c)) return NameVerdict::DIRECTION_CONTROL;
    visible = visible || !showsNothing(pieces[i].c);
  }
  if (!visible) return NameVerdict::INVISIBLE;
  if (last - first > NAME_MAX_CHARACTERS) return NameVerdict::TOO_LONG;
  name.assign(text.substr(pieces[first].begin, pieces[last - 1].end - pieces[first].begin));
  return NameVerdict::OK;
}

}  // namespace zev::rankd
