/*
 * Packs the state a credit starts from into a block of CREDIT_START_SIZE bytes, unpacks it again
 * and compares two such states. Numbers wider than a byte are big-endian, flags share byte 3, and
 * the 256 stars follow the fixed fields at six bytes each. Decoding works on a local copy and
 * checks ranges as it goes, so the caller's state changes only when the whole block is accepted.
 * Encoder and decoder repeat the same offsets and must be changed together.
 */
#include "game/credit_start.h"

#include <cstring>

#include "common/endian.h"
#include "common/status.h"

namespace zev {
namespace {

// Ranges of the starfield (starfield.cpp).
constexpr int32_t STAR_FIELD_WIDTH = 238;
constexpr int32_t STAR_FIELD_DEPTH = 2304;
// Exclusive limits, like the field sizes above: phaseFrames may be 0 to 499 and codeIndex 0 to 13.
constexpr int32_t TITLE_FRAMES = 500;
constexpr int32_t CODE_LENGTH = 14;

// The bits of byte 3. decodeCreditStart refuses a block with any other bit set.
constexpr uint8_t HIDDEN = 0x01;
constexpr uint8_t TYPE2_ALLOWED = 0x02;
constexpr uint8_t STARS_STARTED = 0x04;
constexpr uint8_t COMET_DRAWN = 0x08;

// Star i lies at 56 + 6 * i, so the last one takes bytes 1586 to 1591.
constexpr std::size_t STARS_AT = 56;
constexpr std::size_t STAR_BYTES = 6;
static_assert(STARS_AT + 256 * STAR_BYTES <= CREDIT_START_SIZE);

bool sameStars(const Starfield& a, const Starfield& b) {
  for (int i = 0; i < 256; ++i) {
    const Star &x = a.stars[i], &y = b.stars[i];
    if (x.x != y.x || x.y != y.y || x.colour != y.colour || x.speed != y.speed || x.period != y.period) return false;
  }
  return a.started == b.started && a.cometX == b.cometX && a.cometY == b.cometY && a.cometColour == b.cometColour &&
         a.cometSize == b.cometSize && a.cometTimer == b.cometTimer && a.drawPx == b.drawPx &&
         a.drawFrame == b.drawFrame && a.cometDrawn == b.cometDrawn;
}

void putInt(uint8_t* at, int32_t v) { writeBe32(at, static_cast<uint32_t>(v)); }
int32_t getInt(const uint8_t* at) { return static_cast<int32_t>(readBe32(at)); }

}  // namespace

// A new field has to be added here as well as in both conversions, or a difference in it goes
// unnoticed.
bool CreditStart::operator==(const CreditStart& o) const {
  return previousHeld == o.previousHeld && previousRawButtons == o.previousRawButtons && character == o.character &&
         hiddenMode == o.hiddenMode && topScore == o.topScore && highestLevel == o.highestLevel &&
         savedLevel == o.savedLevel && phaseFrames == o.phaseFrames && codeIndex == o.codeIndex &&
         newScoreRank == o.newScoreRank && newLevelRank == o.newLevelRank &&
         type2Allowed == o.type2Allowed && sameStars(stars, o.stars);
}

void encodeCreditStart(const CreditStart& c, uint8_t (&out)[CREDIT_START_SIZE]) {
  // Bytes 54 and 55 and whatever follows the stars are not written below, and the decoder insists
  // that they are 0.
  std::memset(out, 0, CREDIT_START_SIZE);
  out[0] = c.previousHeld;
  out[1] = c.previousRawButtons;
  out[2] = c.character;
  out[3] = static_cast<uint8_t>((c.hiddenMode ? HIDDEN : 0) | (c.type2Allowed ? TYPE2_ALLOWED : 0) |
                                (c.stars.started ? STARS_STARTED : 0) | (c.stars.cometDrawn ? COMET_DRAWN : 0));
  writeBe32(out + 4, c.topScore);
  putInt(out + 8, c.highestLevel);
  putInt(out + 12, c.savedLevel);
  putInt(out + 16, c.phaseFrames);
  putInt(out + 20, c.codeIndex);
  const Starfield& f = c.stars;
  putInt(out + 24, f.cometX);
  putInt(out + 28, f.cometY);
  putInt(out + 32, f.cometColour);
  putInt(out + 36, f.cometSize);
  putInt(out + 40, f.cometTimer);
  putInt(out + 44, f.drawPx);
  writeBe32(out + 48, f.drawFrame);
  // A rank of -1 is stored as 0xFF; the int8_t cast when decoding makes it -1 again.
  out[52] = static_cast<uint8_t>(c.newScoreRank);
  out[53] = static_cast<uint8_t>(c.newLevelRank);
  for (int i = 0; i < 256; ++i) {
    const Star& s = f.stars[i];
    uint8_t* at = out + STARS_AT + static_cast<std::size_t>(i) * STAR_BYTES;
    at[0] = static_cast<uint8_t>(s.x);
    // y needs two bytes because it runs up to 2303; the other star fields fit in one.
    writeBe16(at + 1, static_cast<uint16_t>(s.y));
    at[3] = static_cast<uint8_t>(s.colour);
    at[4] = static_cast<uint8_t>(s.speed);
    at[5] = static_cast<uint8_t>(s.period);
  }
}

bool decodeCreditStart(const uint8_t (&in)[CREDIT_START_SIZE], CreditStart& start) {
  CreditStart c;
  c.previousHeld = in[0];
  c.previousRawButtons = in[1];
  c.character = in[2];
  const uint8_t flags = in[3];
  c.hiddenMode = flags & HIDDEN;
  c.type2Allowed = flags & TYPE2_ALLOWED;
  c.topScore = readBe32(in + 4);
  c.highestLevel = getInt(in + 8);
  c.savedLevel = getInt(in + 12);
  c.phaseFrames = getInt(in + 16);
  c.codeIndex = getInt(in + 20);
  Starfield& f = c.stars;
  f.started = flags & STARS_STARTED;
  f.cometDrawn = flags & COMET_DRAWN;
  f.cometX = getInt(in + 24);
  f.cometY = getInt(in + 28);
  f.cometColour = getInt(in + 32);
  f.cometSize = getInt(in + 36);
  f.cometTimer = getInt(in + 40);
  f.drawPx = getInt(in + 44);
  f.drawFrame = readBe32(in + 48);
  c.newScoreRank = static_cast<int8_t>(in[52]);
  c.newLevelRank = static_cast<int8_t>(in[53]);
  // The stars must have been started, and the two unused bytes before them must be 0.
  bool ok = (flags & ~(HIDDEN | TYPE2_ALLOWED | STARS_STARTED | COMET_DRAWN)) == 0 && f.started &&
            c.character >= FIRST_CHARACTER && c.character < FIRST_CHARACTER + CHARACTER_COUNT &&
            c.topScore <= static_cast<uint32_t>(SCORE_CAP) && c.highestLevel >= 0 && c.highestLevel <= INT16_MAX &&
            c.savedLevel >= 1 && c.savedLevel <= INT16_MAX && c.phaseFrames >= 0 && c.phaseFrames < TITLE_FRAMES &&
            c.codeIndex >= 0 && c.codeIndex < CODE_LENGTH && f.cometX >= -32 && f.cometX < STAR_FIELD_WIDTH &&
            f.cometY >= -32 && f.cometY <= 289 && f.cometColour >= 0 && f.cometColour < 256 && f.cometSize >= 1 &&
            f.cometSize <= 4 && f.drawPx >= -32 && f.drawPx < 256 && c.newScoreRank >= -1 &&
            c.newScoreRank < RANKING_ROWS && c.newLevelRank >= -1 && c.newLevelRank < RANKING_ROWS && in[54] == 0 &&
            in[55] == 0;
  // With ok in the condition, the loop ends at the first bad star and does not run at all after a
  // bad fixed field.
  for (int i = 0; ok && i < 256; ++i) {
    const uint8_t* at = in + STARS_AT + static_cast<std::size_t>(i) * STAR_BYTES;
    Star& s = f.stars[i];
    s.x = at[0];
    s.y = readBe16(at + 1);
    s.colour = at[3];
    s.speed = at[4];
    s.period = at[5];
    // x and y come from unsigned bytes, so only their upper limits need a test. Any colour byte is
    // accepted.
    ok = s.x < STAR_FIELD_WIDTH && s.y < STAR_FIELD_DEPTH && s.speed >= 1 && s.speed <= 4 && s.period >= 60 &&
         s.period < 240;
  }
  // Nonzero bytes after the stars are refused, so an accepted block holds nothing that encoding it
  // again would lose.
  for (std::size_t i = STARS_AT + 256 * STAR_BYTES; ok && i < CREDIT_START_SIZE; ++i) ok = in[i] == 0;
  // On failure start keeps its old contents.
  if (ok) start = c;
  return ok;
}

}  // namespace zev
