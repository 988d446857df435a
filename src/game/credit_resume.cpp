// Taking a credit's start from a game on its title, and putting a fresh game there again. Apart
// from the start's bytes (credit_start.cpp), so that a program that only reads replays links no
// game.
#include "common/status.h"
#include "game/credit_start.h"

namespace zev {
namespace {

// A fresh game is on its title after about 1,450 frames; one that is not by far later never is.
constexpr int32_t WALK_LIMIT = 10000;

}  // namespace

bool onTitle(const Game& game) { return game.flow.screen == Screen::TITLE && !game.state.demoMode; }

CreditStart captureCreditStart(const Game& game) {
  CreditStart c;
  const GameState& s = game.state;
  c.character = static_cast<uint8_t>(s.character);
  c.hiddenMode = s.hiddenMode != 0;
  c.topScore = s.topScore;
  c.highestLevel = s.highestLevel;
  c.savedLevel = s.savedLevel;
  c.phaseFrames = game.flow.phaseFrames;
  c.codeIndex = game.flow.codeIndex;
  c.newScoreRank = static_cast<int8_t>(s.newScoreRank);
  c.newLevelRank = static_cast<int8_t>(s.newLevelRank);
  c.type2Allowed = game.director.type2Allowed != 0;
  c.stars = game.stars;
  return c;
}

int32_t resumeCredit(Game& game, const CreditStart& start) {
  const uint32_t random = game.random.state;
  // The game's own flow takes it through the start, the credit and both rankings to the title,
  // setting everything a credit does not carry over.
  FrameControls none;
  for (int32_t n = 0; n < WALK_LIMIT && game.flow.screen != Screen::TITLE; ++n) {
    none.frameCounter = static_cast<uint32_t>(n);
    stepGame(game, none);
  }
  game.random.state = random;
  if (game.flow.screen != Screen::TITLE) return STATUS_BAD_FORMAT;

  GameState& s = game.state;
  s.character = start.character;
  s.hiddenMode = start.hiddenMode ? 1 : 0;
  s.topScore = start.topScore;
  s.highestLevel = start.highestLevel;
  s.savedLevel = start.savedLevel;
  s.newScoreRank = start.newScoreRank;
  s.newLevelRank = start.newLevelRank;
  game.flow.phaseFrames = start.phaseFrames;
  game.flow.codeIndex = start.codeIndex;
  game.director.type2Allowed = start.type2Allowed ? 1 : 0;
  game.stars = start.stars;
  game.frame = game.pictureFrame = start.stars.drawFrame;
  return STATUS_OK;
}

}  // namespace zev
