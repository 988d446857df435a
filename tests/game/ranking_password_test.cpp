/*
 * Checks how a score, level and character are packed into a payload, turned into a password and
 * read back. Payload tests pin single bits, and a second implementation on one 80-bit number
 * confirms the encoder's text without sharing its byte-wise steps. Round trips cover each start
 * digit, and altered texts must fail with the right status: bad format for text that can't be a
 * password, bad parameter for a well-formed one with a wrong symbol. The rest covers the choice of
 * start digit, time conversion and the record's display text.
 */
#include "game/ranking_password.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>

#include "common/status.h"
#include "password_key.h"

namespace zev {
namespace {

// The marker keeps pedantic builds from warning about the compiler's own 128-bit type.
__extension__ typedef unsigned __int128 U128;
constexpr U128 MASK80 = (U128{1} << 80) - 1;

// The 80-bit register as one number, r0 its least significant byte.
U128 fromBytes(const std::array<uint8_t, 10>& r) {
  U128 value = 0;
  for (int i = 9; i >= 0; --i) value = (value << 8) | r[i];
  return value;
}

// An independent model of the password, on a whole 80-bit number instead of ten bytes.
std::string referencePassword(const PasswordPayload& payload, int digit) {
  std::array<uint8_t, 10> r = PASSWORD_REGISTER_START;
  // Nine payload bytes go into ten places, starting at the digit and wrapping round, so one place
  // keeps its start value: with digit 3, bytes 0 to 6 land in r3 to r9, bytes 7 and 8 in r0 and
  // r1, and r2 is untouched. Payload bytes stay below 0x80, so setting the top bit loses nothing.
  for (int i = 0; i < 9; ++i) r[(digit + i) % 10] ^= payload[i] | 0x80;
  U128 value = fromBytes(r);
  const U128 mask = fromBytes(PASSWORD_FEEDBACK_MASK);
  for (uint8_t c : PASSWORD_MIXING_STRING) {
    value ^= U128{c} << 72;
    for (int bit = 0; bit < 8; ++bit) {
      // Rotates left by one: the bit that leaves at the top returns at the bottom and also decides
      // whether the feedback mask is applied.
      U128 out = (value >> 79) & 1;
      value = ((value << 1) | out) & MASK80;
      if (out) value ^= mask;
    }
  }
  // Symbols read the bytes r0, r1, ... as one stream, most significant bit first.
  U128 stream = 0;
  // Turns the byte order round, since r0 is the lowest byte of the number but has to be read
  // first.
  for (int i = 0; i < 10; ++i) stream = (stream << 8) | static_cast<uint8_t>(value >> (8 * i));
  std::string text;
  for (int symbol = 0; symbol < 16; ++symbol) {
    if (symbol && symbol % 4 == 0) text += '-';
    // Takes the top five of the 80 bits; sixteen symbols use them up exactly.
    text += PASSWORD_ALPHABET[static_cast<int>(stream >> 75) & 31];
    stream = (stream << 5) & MASK80;
  }
  return text;
}

struct Record {
  uint32_t score;
  int16_t level;
  uint8_t character;
};

Record randomRecord(std::mt19937& random) {
  // Levels run from -127 to 127 and characters from 202 to 216. The remainder is made signed
  // before the subtraction, which would otherwise wrap. Braces evaluate from left to right, so a
  // seed gives the same records everywhere.
  return {static_cast<uint32_t>(random()), static_cast<int16_t>(static_cast<int>(random() % 255) - 127),
          static_cast<uint8_t>(202 + random() % 15)};
}

bool isAlphabetSymbol(char c) {
  for (int i = 0; i < 32; ++i) {
    if (PASSWORD_ALPHABET[i] == c) return true;
  }
  return false;
}

TEST(RankingPasswordTest, KeyAlphabetIsTheThirtyTwoPlainSymbols) {
  // Nine digits and 26 letters less three make 32, so 32 distinct symbols that pass the checks
  // below must be exactly this set.
  std::set<char> symbols(PASSWORD_ALPHABET, PASSWORD_ALPHABET + 32);
  EXPECT_EQ(symbols.size(), 32u);
  for (char c : symbols) {
    EXPECT_TRUE((c >= '1' && c <= '9') || (c >= 'A' && c <= 'Z')) << c;
    EXPECT_TRUE(c != 'I' && c != 'O' && c != 'Q') << c;
  }
}

TEST(RankingPasswordTest, ScoreBitsGoToTheirOverlappingPieces) {
  // Payload byte and the score bit its bit 0 carries.
  const int pieces[][2] = {{0, 0}, {2, 5}, {5, 10}, {8, 15}, {3, 20}, {7, 25}};
  // One score bit at a time. Pieces are seven bits wide but start five apart, so neighbours share
  // two bits: score bit 5 shows up as 0x20 in byte 0 and as 0x01 in byte 2. Level 0 and character
  // 202 keep bytes 1 and 6 at zero.
  for (int bit = 0; bit < 32; ++bit) {
    PasswordPayload p = passwordPayload(uint32_t{1} << bit, 0, 202);
    for (const auto& piece : pieces) {
      int low = piece[1];
      uint8_t expected = bit >= low && bit <= low + 6 ? static_cast<uint8_t>(1 << (bit - low)) : 0;
      EXPECT_EQ(p[piece[0]], expected) << "score bit " << bit << ", byte " << piece[0];
    }
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[6], 0);
  }
}

// The level's low byte is read as signed; p1 holds the low seven bits of its size, and p6 the
// character less 202, plus 0x40 for a negative level. Level 200 reads as -56, giving 56 and 0x40.
TEST(RankingPasswordTest, LevelByteAndCharacterFillP1AndP6) {
  struct Case {
    int16_t level;
    uint8_t character;
    uint8_t p1;
    uint8_t p6;
  };
  const Case cases[] = {
      {7, 203, 7, 0x01},       {-12, 202, 12, 0x40},  {12, 216, 12, 0x0E},
      {127, 210, 127, 0x08},   {-127, 210, 127, 0x48}, {0, 202, 0, 0x00},
      {300, 202, 44, 0x00},    // only the low byte counts
      {200, 202, 56, 0x40},    // a low byte above 127 reads as negative
      {-128, 205, 0, 0x43},
  };
  for (const Case& c : cases) {
    PasswordPayload p = passwordPayload(12345, c.level, c.character);
    EXPECT_EQ(p[1], c.p1) << "level " << c.level;
    EXPECT_EQ(p[6], c.p6) << "level " << c.level << ", character " << int{c.character};
    for (uint8_t byte : p) EXPECT_LT(byte, 0x80);
  }
}

TEST(RankingPasswordTest, MatchesTheWholeNumberModel) {
  std::mt19937 random(42);
  for (int round = 0; round < 200; ++round) {
    Record r = randomRecord(random);
    int digit = round % 10;
    std::string password = makePassword(r.score, r.level, r.character, digit);
    EXPECT_EQ(password, referencePassword(passwordPayload(r.score, r.level, r.character), digit));
    EXPECT_EQ(password, makePassword(r.score, r.level, r.character, digit)) << "not repeatable";
  }
}

TEST(RankingPasswordTest, HasFourGroupsOfFourSymbols) {
  std::mt19937 random(5);
  for (int round = 0; round < 100; ++round) {
    Record r = randomRecord(random);
    std::string password = makePassword(r.score, r.level, r.character, round % 10);
    ASSERT_EQ(password.size(), size_t{PASSWORD_TEXT_LENGTH});
    for (int i = 0; i < PASSWORD_TEXT_LENGTH; ++i) {
      if (i % 5 == 4) {
        EXPECT_EQ(password[i], '-') << password;
      } else {
        EXPECT_TRUE(isAlphabetSymbol(password[i])) << password;
      }
    }
  }
}

TEST(RankingPasswordTest, DecodesEveryRecordAndStartDigit) {
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    Record r = randomRecord(random);
    if (round == 0) r = {0xFFFFFFFFu, -127, 216};
    if (round == 1) r = {0, 0, 202};
    // Its size doesn't fit seven bits and packs as 0 with the sign set, which must come back as
    // -128 and not as 0.
    if (round == 2) r = {1, -128, 205};
    for (int digit = 0; digit < 10; ++digit) {
      std::string password = makePassword(r.score, r.level, r.character, digit);
      DecodedPassword decoded{};
      ASSERT_EQ(decodePassword(password, decoded), STATUS_OK) << password;
      EXPECT_EQ(decoded.score, r.score) << password;
      EXPECT_EQ(decoded.level, r.level) << password;
      EXPECT_EQ(decoded.hidden, r.level < 0) << password;
      EXPECT_EQ(decoded.character, r.character) << password;
      EXPECT_EQ(decoded.startDigit, digit) << password;
    }
  }
}

// Tries all 31 wrong symbols at each of the 16 places. The text stays well formed, so the refusal
// has to come from the decoded contents.
TEST(RankingPasswordTest, OneChangedSymbolFailsToDecode) {
  std::mt19937 random(99);
  for (int round = 0; round < 20; ++round) {
    Record r = randomRecord(random);
    const std::string password = makePassword(r.score, r.level, r.character, round % 10);
    for (int position = 0; position < PASSWORD_TEXT_LENGTH; ++position) {
      if (password[position] == '-') continue;
      for (int symbol = 0; symbol < 32; ++symbol) {
        if (PASSWORD_ALPHABET[symbol] == password[position]) continue;
        std::string changed = password;
        changed[position] = PASSWORD_ALPHABET[symbol];
        DecodedPassword decoded;
        ASSERT_EQ(decodePassword(changed, decoded), STATUS_BAD_PARAMETER)
            << password << " -> " << changed;
      }
    }
  }
}

TEST(RankingPasswordTest, ReadsPasswordsAsPlayersTypeThem) {
  const std::string password = makePassword(12345, 7, 203, 3);
  std::string lower;
  std::string bare;
  for (char c : password) {
    // The cast matters because tolower is undefined for negative char values.
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c != '-') bare += c;
  }
  for (const std::string& typed : {lower, bare, " " + password + " "}) {
    DecodedPassword decoded{};
    ASSERT_EQ(decodePassword(typed, decoded), STATUS_OK) << typed;
    EXPECT_EQ(decoded.score, 12345u);
    EXPECT_EQ(decoded.startDigit, 3);
  }
}

TEST(RankingPasswordTest, RejectsTextThatIsNoPassword) {
  const std::string password = makePassword(12345, 7, 203, 3);
  // Works on a copy, so each case differs from the valid password in one place only.
  auto withSymbol = [&](int position, char c) {
    std::string text = password;
    text[position] = c;
    return text;
  };
  const std::string cases[] = {
      "",
      password.substr(0, 18),  // 15 symbols
      password + "K",          // 17 symbols
      withSymbol(0, 'O'),      // letters the alphabet leaves out
      withSymbol(0, '0'),
      withSymbol(0, 'I'),
      withSymbol(0, 'Q'),
      withSymbol(4, '_'),
      withSymbol(7, '\xE3'),  // not ASCII
  };
  for (const std::string& text : cases) {
    DecodedPassword decoded;
    EXPECT_EQ(decodePassword(text, decoded), STATUS_BAD_FORMAT) << text;
  }
}

TEST(RankingPasswordTest, StartDigitRules) {
  struct Case {
    uint64_t fileTime;
    int digit;
  };
  // Bits 1 to 7 of the low word with bit 0 set, modulo 10.
  const Case times[] = {{0, 1},          {0xFF, 5},  {0x100000000ull, 1}, {0x1234, 3},
                        {0xFFFFFF0Eull, 5}, {0x2C, 5}, {0x62, 9},          {0x80, 9}};
  for (const Case& c : times) EXPECT_EQ(startDigitFromFileTime(c.fileTime), c.digit) << c.fileTime;

  // The field holds a score here. The cases fit the low byte with bit 0 cleared, modulo 10: 12345
  // ends in 0x39, which is 57, cleared to 56, digit 6.
  const Case scores[] = {{0, 0}, {1, 0}, {12345, 6}, {0xFF, 4}, {0x100, 0}};
  for (const Case& c : scores) {
    EXPECT_EQ(startDigitFromScore(static_cast<uint32_t>(c.fileTime)), c.digit) << c.fileTime;
  }
}

TEST(RankingPasswordTest, UnixTimesBecomeWindowsFileTimes) {
  EXPECT_EQ(windowsFileTime(0, 0), 116444736000000000ull);
  EXPECT_EQ(windowsFileTime(1061078400, 0), 127055520000000000ull);  // 2003-08-17
  // File times count steps of 100 nanoseconds from 1601. One second is 10000000 steps and
  // 999999999 nanoseconds are 9999999, the remainder being dropped.
  EXPECT_EQ(windowsFileTime(1, 999999999), 116444736019999999ull);
}

// Scores are shown times ten, so 12345 gets a further zero digit while 0 stays a single one. The
// largest score then needs more than 32 bits, and the size of level -32768 more than an int16_t.
// Negative levels carry a prefix before their size, and an unknown character becomes a question
// mark.
TEST(RankingPasswordTest, RecordTextInKanjiDigits) {
  struct Case {
    uint32_t score;
    int16_t level;
    uint8_t character;
    const char* text;
  };
  const Case cases[] = {
      {12345, 7, 203, "記録： 僕、七区、一二三四五〇点"},
      {500, -12, 202, "記録： 私、枢一二区、五〇〇〇点"},
      {0, 0, 216, "記録： 儂、〇区、〇点"},
      {0xFFFFFFFFu, -32768, 210, "記録： 麿、枢三二七六八区、四二九四九六七二九五〇点"},
      {7, 1, 0, "記録： ？、一区、七〇点"},  // zero-filled data
  };
  for (const Case& c : cases) EXPECT_EQ(recordText(c.score, c.level, c.character), c.text);
}

}  // namespace
}  // namespace zev
