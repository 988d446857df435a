// zevdata password: makes a ranking password as zevrank shows it, and reads one back as the web
// ranking does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/status.h"
#include "game/backup_data.h"
#include "game/ranking_password.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

// Makes a ranking password from a score, level, character and start digit, or reads a password
// back into those fields. passwordCommand hands the whole argument list to encode or decode, so
// args[0] is still the command word and operands start at args[1]. encode checks the operands in
// order and stops at the first bad one. Wrong arguments give exit status 2, a password that cannot
// be read gives 1.
int usage() {
  std::fprintf(stderr,
               "usage: zevdata password encode SCORE LEVEL CHAR DIGIT\n"
               "       zevdata password decode PASSWORD (groups may be separate arguments)\n"
               "  SCORE  score in score units (shown with one more 0), 0 to 4294967295\n"
               "  LEVEL  stage reached, negative for a hidden-mode game, -32768 to 32767\n"
               "  CHAR   character glyph code, 202 to 216\n"
               "  DIGIT  start digit, 0 to 9\n");
  return 2;
}

// Whole decimal numbers only, so that a typo is never read as some other value.
bool parseNumber(const std::string& text, long long low, long long high, long long& value) {
  // strtoll turns empty text into 0 with end at the terminator, which would pass the test below as
  // a valid 0.
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it, so an earlier error would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && value >= low && value <= high;
}

int encode(const Args& args) {
  if (args.size() != 5) return usage();
  long long score, level, character, digit;
  if (!parseNumber(args[1], 0, 0xFFFFFFFFll, score)) {
    std::fprintf(stderr, "zevdata: bad score '%s'\n", args[1].c_str());
    return usage();
  }
  if (!parseNumber(args[2], -32768, 32767, level)) {
    std::fprintf(stderr, "zevdata: bad level '%s'\n", args[2].c_str());
    return usage();
  }
  // Both ends of the range are accepted, hence the - 1 for the last code.
  if (!parseNumber(args[3], FIRST_CHARACTER, FIRST_CHARACTER + CHARACTER_COUNT - 1, character)) {
    std::fprintf(stderr, "zevdata: bad character '%s'\n", args[3].c_str());
    return usage();
  }
  if (!parseNumber(args[4], 0, 9, digit)) {
    std::fprintf(stderr, "zevdata: bad start digit '%s'\n", args[4].c_str());
    return usage();
  }
  // The checks above make these casts lossless: 4294967295 is the largest uint32_t, and -32768 to
  // 32767 is the whole of int16_t.
  auto s = static_cast<uint32_t>(score);
  auto v = static_cast<int16_t>(level);
  auto c = static_cast<uint8_t>(character);
  std::printf("password: %s\n", makePassword(s, v, c, static_cast<int>(digit)).c_str());
  std::printf("record:   %s\n", recordText(s, v, c).c_str());
  return 0;
}

int decode(const Args& args) {
  if (args.size() < 2) return usage();
  // The groups may come as separate arguments, as they are often typed.
  std::string text = args[1];
  for (size_t i = 2; i < args.size(); ++i) text += " " + args[i];
  DecodedPassword d{};
  int32_t status = decodePassword(text, d);
  // Wrong symbols or length are told apart from a well-formed password whose check fails, so the
  // user knows what to look for.
  if (status == STATUS_BAD_FORMAT) {
    std::fprintf(stderr,
                 "zevdata: '%s' is not a ranking password: it needs 16 symbols (digits 1 to 9 and "
                 "letters but I, O and Q), in four groups of four\n",
                 text.c_str());
    return 1;
  }
  if (status != STATUS_OK) {
    std::fprintf(stderr,
                 "zevdata: '%s' does not decode: its check fails for every start digit (mistyped, "
                 "or not made with this key)\n",
                 text.c_str());
    return 1;
  }
  // Widened before the multiplication, because 4294967295 * 10 = 42949672950 does not fit 32 bits.
  std::printf("score:     %u (shown as %llu)\n", d.score,
              static_cast<unsigned long long>(d.score) * 10);
  std::printf("level:     %d\n", d.level);
  std::printf("hidden:    %s\n", d.hidden ? "yes" : "no");
  std::printf("character: %d (%s)\n", d.character, characterName(d.character).c_str());
  std::printf("digit:     %d\n", d.startDigit);
  return 0;
}

}  // namespace

int passwordCommand(const Args& args) {
  if (args.empty()) return usage();
  if (args[0] == "encode") return encode(args);
  if (args[0] == "decode") return decode(args);
  return usage();
}

}  // namespace zev::data
