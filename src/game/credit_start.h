#pragma once
// Where the replay of one credit begins: the title, on the frame before the fire that starts the
// credit. A game is made afresh and walked to its title by its own flow; what a credit carries
// over from the games and demos before it on the same title is kept here and put back: the
// starfield (whose new stars draw from the generator every frame, so that it steers the enemies
// of the pass), the last game's character (where the select's cursor starts), the best score and
// stage (which unlock characters), the hidden mode entered on this title, and the few values of
// the title and the director that decide what comes next. Everything else a credit starts from,
// the flow sets itself between the fire and the first pass.

#include <cstdint>

#include "game/game.h"

namespace zev {

constexpr uint32_t CREDIT_START_SIZE = 1600;  // bytes in a replay header

struct CreditStart {
  // The controls' buttons held on the frame before, from which the fire's press is told.
  uint8_t previousHeld = 0;
  uint8_t previousRawButtons = 0;
  uint8_t character = FIRST_CHARACTER;
  bool hiddenMode = false;
  uint32_t topScore = 0;
  int32_t highestLevel = 0;
  int32_t savedLevel = 1;
  int32_t phaseFrames = 0;  // frames the title picture has been up; the demo starts at 500
  int32_t codeIndex = 0;    // how far the hidden-mode code has been entered
  int8_t newScoreRank = -1;  // the rows the last game took, which the title's rankings light up
  int8_t newLevelRank = -1;
  bool type2Allowed = false;
  Starfield stars;

  bool operator==(const CreditStart&) const;
};

// Whether a credit may begin on the game's next frame: its title picture is up.
bool onTitle(const Game& game);

// The game's part of a credit's start, taken at the end of a title frame.
CreditStart captureCreditStart(const Game& game);

// Puts a fresh game (createGame, not yet stepped) where the start was taken, on the title.
// Returns 0, or STATUS_BAD_FORMAT when the game cannot get there (no title without its data).
// The generator is left as it was given.
int32_t resumeCredit(Game& game, const CreditStart& start);

void encodeCreditStart(const CreditStart& start, uint8_t (&out)[CREDIT_START_SIZE]);
// False, leaving start alone, for values a title never has.
bool decodeCreditStart(const uint8_t (&in)[CREDIT_START_SIZE], CreditStart& start);

}  // namespace zev
