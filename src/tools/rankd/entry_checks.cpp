#include "tools/rankd/entry_checks.h"

#include <vector>

#include "common/status.h"
#include "game/backup_data.h"

namespace zev::rankd {
namespace {

// One code point from text at `at`, or -1 for a byte sequence that is not UTF-8 (overlong
// forms, surrogates and values past U+10FFFF included).
int32_t nextCodePoint(std::string_view text, size_t& at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  int length;
  int32_t value;
  int32_t lowest;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return -1;
  }
  if (text.size() - at < static_cast<size_t>(length)) return -1;
  for (int i = 1; i < length; ++i) {
    uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return -1;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  at += length;
  return value;
}

bool isWhiteSpace(int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isControl(int32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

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
  for (size_t i = first; i < last; ++i) {
    if (isControl(pieces[i].c)) return NameVerdict::CONTROL_CHARACTER;
  }
  if (last - first > NAME_MAX_CHARACTERS) return NameVerdict::TOO_LONG;
  name.assign(text.substr(pieces[first].begin, pieces[last - 1].end - pieces[first].begin));
  return NameVerdict::OK;
}

}  // namespace zev::rankd
