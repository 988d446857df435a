/*
 * Packs a record into nine seven-bit bytes, XORs them into a ten-byte register, stirs that with
 * the key string and writes it out five bits at a time. decodePassword walks the same path
 * backwards, so each step of mix needs its exact reverse in unmix, in the opposite order. The text
 * does not say where the payload began in the register; decoding tries the ten start digits and
 * takes the first whose contents are consistent. A change to the packing, the check or the symbol
 * order has to be made on both sides.
 */
#include "game/ranking_password.h"

#include <cstdlib>

#include "common/status.h"
#include "game/backup_data.h"
#include "password_key.h"

namespace zev {
namespace {

using Register = std::array<uint8_t, 10>;

constexpr int REGISTER_SIZE = 10;
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600;

// Works on the level's low byte as a signed number: -7 gives 7. For -128 the absolute value 128
// loses its top bit and gives 0, a case decodePassword turns back.
uint8_t levelByteMagnitude(int16_t level) {
  int8_t levelByte = static_cast<int8_t>(level & 0xFF);
  return static_cast<uint8_t>(std::abs(int{levelByte}) & 0x7F);
}

uint8_t checkBits(const PasswordPayload& p) {
  uint32_t check = PASSWORD_CHECK_START;
  for (int i = 0; i < PASSWORD_PAYLOAD_SIZE; ++i) {
    // The check value's own place counts as 0, so the sum is the same before p4 is filled in and
    // when a finished payload is verified.
    uint8_t byte = i == 4 ? 0 : p[i];
    check = ((check ^ byte) << 1) | 1;
  }
  return static_cast<uint8_t>((check >> PASSWORD_CHECK_BIT) & 0x7F);
}

// XOR undoes itself, so mixStep and unmixStep share this.
void xorMask(Register& r) {
  for (int i = 0; i < REGISTER_SIZE; ++i) r[i] ^= PASSWORD_FEEDBACK_MASK[i];
}

// One step of the mixing: rotate the 80-bit register (r0 least significant) left by one bit and
// fold the bit that left r9 back in through the feedback mask.
void mixStep(Register& r) {
  uint8_t out = r[9] >> 7;
  // From the top byte down, so that r[i - 1] still has its old value when its top bit is carried
  // over.
  for (int i = REGISTER_SIZE - 1; i > 0; --i) {
    r[i] = static_cast<uint8_t>((r[i] << 1) | (r[i - 1] >> 7));
  }
  r[0] = static_cast<uint8_t>((r[0] << 1) | out);
  if (out) xorMask(r);
}

// The mask leaves bit 0 alone, so after a step bit 0 still holds the bit that went round.
void unmixStep(Register& r) {
  uint8_t out = r[0] & 1;
  if (out) xorMask(r);
  // The mask is already off; the shift runs upwards here, so that r[i + 1] is still unshifted when
  // its low bit is taken.
  for (int i = 0; i < REGISTER_SIZE - 1; ++i) {
    r[i] = static_cast<uint8_t>((r[i] >> 1) | (r[i + 1] << 7));
  }
  r[9] = static_cast<uint8_t>((r[9] >> 1) | (out << 7));
}

void mix(Register& r) {
  for (uint8_t c : PASSWORD_MIXING_STRING) {
    r[9] ^= c;
    for (int bit = 0; bit < 8; ++bit) mixStep(r);
  }
}

void unmix(Register& r) {
  // The key bytes go last to first, and each is XORed in after its eight steps, where mix does it
  // before them.
  for (int i = static_cast<int>(PASSWORD_MIXING_STRING.size()) - 1; i >= 0; --i) {
    for (int bit = 0; bit < 8; ++bit) unmixStep(r);
    r[9] ^= PASSWORD_MIXING_STRING[i];
  }
}

int symbolIndex(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int i = 0; i < 32; ++i) {
    if (PASSWORD_ALPHABET[i] == c) return i;
  }
  return -1;
}

// The symbols read the register as one 80-bit stream, r0's top bit first.
bool registerFromText(std::string_view text, Register& r) {
  r.fill(0);
  int symbols = 0;
  for (char c : text) {
    if (c == '-' || c == ' ' || c == '\t') continue;
    int index = symbolIndex(c);
    // A seventeenth symbol is refused just like a character outside the alphabet.
    if (index < 0 || symbols == PASSWORD_SYMBOLS) return false;
    for (int bit = 4; bit >= 0; --bit) {
      // Symbol 1 with its highest bit gives position 5, which is mask 0x04 in r[0].
      int position = symbols * 5 + (4 - bit);
      if (index & (1 << bit)) r[position / 8] |= static_cast<uint8_t>(0x80 >> (position % 8));
    }
    ++symbols;
  }
  return symbols == PASSWORD_SYMBOLS;
}

bool payloadAgrees(const PasswordPayload& p) {
  // makePassword sets bit 7 on each payload byte, so a clear one means a wrong start digit or a
  // wrong password.
  for (uint8_t byte : p) {
    if (!(byte & 0x80)) return false;
  }
  PasswordPayload bits;
  for (int i = 0; i < PASSWORD_PAYLOAD_SIZE; ++i) bits[i] = p[i] & 0x7F;
  // passwordPayload puts the character in the low four bits of p6 and the hidden flag in bit 6, so
  // bits 4 and 5 are 0 in a genuine payload.
  if (bits[6] & 0x30) return false;
  if (checkBits(bits) != bits[4]) return false;
  // Neighbouring score pieces overlap by two bits: 0-6, 5-11, 10-16, 15-21, 20-26, 25-31.
  const int pieces[] = {0, 2, 5, 8, 3, 7};
  // The top two bits of a piece must equal the low two of the next. Score 12345 has pieces 57 and
  // 1 at the bottom: 57 >> 5 is 1, and 1 & 3 is 1.
  for (int k = 0; k + 1 < 6; ++k) {
    if ((bits[pieces[k]] >> 5) != (bits[pieces[k + 1]] & 3)) return false;
  }
  return true;
}

}  // namespace

PasswordPayload passwordPayload(uint32_t score, int16_t level, uint8_t character) {
  bool hidden = static_cast<int8_t>(level & 0xFF) < 0;
  PasswordPayload p;
  p[0] = score & 0x7F;
  p[1] = levelByteMagnitude(level);
  p[2] = (score >> 5) & 0x7F;
  p[3] = (score >> 20) & 0x7F;
  p[4] = 0;
  p[5] = (score >> 10) & 0x7F;
  p[6] = static_cast<uint8_t>(((character - FIRST_CHARACTER) & 0x0F) | (hidden ? 0x40 : 0));
  p[7] = (score >> 25) & 0x7F;
  p[8] = (score >> 15) & 0x7F;
  // Comes last because it reads the other eight bytes.
  p[4] = checkBits(p);
  return p;
}

std::string makePassword(uint32_t score, int16_t level, uint8_t character, int startDigit) {
  PasswordPayload p = passwordPayload(score, level, character);
  Register r = PASSWORD_REGISTER_START;
  // Nine of the ten bytes are changed, wrapping past r[9]. Start digit 4 fills bytes 4 to 9 and 0
  // to 2 and leaves byte 3 at its start value, which decodePassword relies on.
  for (int i = 0; i < PASSWORD_PAYLOAD_SIZE; ++i) r[(startDigit + i) % REGISTER_SIZE] ^= p[i] | 0x80;
  mix(r);

  std::string text;
  for (int symbol = 0; symbol < PASSWORD_SYMBOLS; ++symbol) {
    if (symbol > 0 && symbol % 4 == 0) text += '-';
    // The top five bits are the next symbol; the loop below then moves the whole register left by
    // five, and sixteen rounds use up its 80 bits.
    text += PASSWORD_ALPHABET[r[0] >> 3];
    for (int i = 0; i < REGISTER_SIZE - 1; ++i) {
      r[i] = static_cast<uint8_t>((r[i] << 5) | (r[i + 1] >> 3));
    }
    r[9] = static_cast<uint8_t>(r[9] << 5);
  }
  return text;
}

std::string characterName(uint8_t character) {
  static const char* const NAMES[CHARACTER_COUNT] = {"私", "僕", "俺", "自", "己", "我", "吾", "拙",
                                                     "麿", "妾", "朕", "予", "余", "某", "儂"};
  int index = character - FIRST_CHARACTER;
  // Damaged or unread backup data can hold any code.
  return index >= 0 && index < CHARACTER_COUNT ? NAMES[index] : "？";
}

std::string recordText(uint32_t score, int16_t level, uint8_t character) {
  static const char* const DIGITS[10] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  auto kanji = [](uint64_t number) {
    std::string decimal = std::to_string(number);
    std::string text;
    for (char d : decimal) text += DIGITS[d - '0'];
    return text;
  };
  std::string text = "記録： " + characterName(character) + "、";
  if (level < 0) text += "枢";
  text += kanji(static_cast<uint64_t>(std::abs(int32_t{level}))) + "区、";
  // Widened first, since ten times a large 32-bit score would overflow.
  text += kanji(uint64_t{score} * 10) + "点";
  return text;
}

int startDigitFromFileTime(uint64_t windowsFileTime) {
  uint32_t low = static_cast<uint32_t>(windowsFileTime);
  // Only the low byte counts, forced odd, so the digit is odd too: 44 becomes 45 and gives 5. The
  // digits from startDigitFromScore are even.
  return static_cast<int>(((low & 0xFE) | 1) % 10);
}

int startDigitFromScore(uint32_t score) { return static_cast<int>((score & 0xFE) % 10); }

uint64_t windowsFileTime(int64_t unixSeconds, uint32_t nanoseconds) {
  return static_cast<uint64_t>(unixSeconds + SECONDS_1601_TO_1970) * 10000000u + nanoseconds / 100;
}

// out is written only after every test has passed, so a refused password leaves it as it was.
int32_t decodePassword(std::string_view text, DecodedPassword& out) {
  Register mixed;
  if (!registerFromText(text, mixed)) return STATUS_BAD_FORMAT;
  unmix(mixed);
  for (int digit = 0; digit < REGISTER_SIZE; ++digit) {
    // The one register byte the payload does not reach must still hold its start value.
    int untouched = (digit + PASSWORD_PAYLOAD_SIZE) % REGISTER_SIZE;
    if (mixed[untouched] != PASSWORD_REGISTER_START[untouched]) continue;
    PasswordPayload p;
    for (int i = 0; i < PASSWORD_PAYLOAD_SIZE; ++i) {
      int at = (digit + i) % REGISTER_SIZE;
      p[i] = mixed[at] ^ PASSWORD_REGISTER_START[at];
    }
    if (!payloadAgrees(p)) continue;
    // The shared bits are ORed in twice, which is harmless because payloadAgrees has shown both
    // copies to be equal.
    uint32_t score = (p[0] & 0x7Fu) | ((p[2] & 0x7Fu) << 5) | ((p[5] & 0x7Fu) << 10) |
                     ((p[8] & 0x7Fu) << 15) | ((p[3] & 0x7Fu) << 20) | ((p[7] & 0x7Fu) << 25);
    out.score = score;
    out.hidden = (p[6] & 0x40) != 0;
    // A hidden game's level byte is negative, and -128 is the one whose magnitude reads 0.
    int magnitude = p[1] & 0x7F;
    out.level = static_cast<int16_t>(out.hidden ? (magnitude ? -magnitude : -128) : magnitude);
    out.character = static_cast<uint8_t>(FIRST_CHARACTER + (p[6] & 0x0F));
    out.startDigit = digit;
    return STATUS_OK;
  }
  return STATUS_BAD_PARAMETER;
}

}  // namespace zev
