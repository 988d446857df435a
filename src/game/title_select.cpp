// The title with its ranking phases and the hidden-mode code, and the character select.
#include <cstdlib>

#include "game/flow_steps.h"
#include "game/game_parts.h"

namespace zev::flow {

namespace {

// Runs the title and the character select as state machines, one step per call, with their state
// in g.flow. The title goes from the score ranking to the level ranking and then the picture, with
// a short blank between them; fire skips ahead to the picture, and there fire or a timeout moves
// on through creditContinues. The select slides through the characters until one is confirmed,
// then waits for the sound to end before the game begins.
constexpr int32_t TITLE_FRAMES = 500;
constexpr int32_t SELECT_TIMEOUT = 600;

// The hidden-mode code: the held directions (1 left, 2 right, 4 up, 8 down), each entered from
// no direction.
constexpr int32_t CODE[15] = {0, 8, 0, 8, 0, 1, 0, 4, 0, 2, 0, 1, 0, 8, -1};

// --- the title ---

void startPhase(Game& g, int32_t phase) {
  Flow& f = g.flow;
  GameState& s = g.state;
  f.titlePhase = phase;
  f.phaseFrames = 0;
  f.toTitle = 0;
  if (phase == 1) {
    f.highlightRow = s.newScoreRank;
    // The new rank is used up here, so its row is highlighted in one showing only.
    s.newScoreRank = -1;
  } else if (phase == 2) {
    f.highlightRow = s.newLevelRank;
    s.newLevelRank = -1;
  } else {
    f.codeIndex = 0;
  }
  f.screen = phase == 3 ? Screen::TITLE : Screen::TITLE_RANKING;
}

void composeTitle(Game& g) {
  updateStarfield(g, nullptr, false);
  switch (g.flow.screen) {
    case Screen::TITLE_RANKING: compose(g, Picture::TITLE_RANKING); break;
    case Screen::TITLE_BLANK: compose(g, Picture::TITLE_BLANK); break;
    default: compose(g, Picture::TITLE); break;
  }
}

void watchCode(Game& g) {
  Flow& f = g.flow;
  const int32_t current = (g.controls.stickX < 0 ? 1 : 0) | (g.controls.stickX > 0 ? 2 : 0) |
                          (g.controls.stickY < 0 ? 4 : 0) | (g.controls.stickY > 0 ? 8 : 0);
  const int32_t expected = CODE[f.codeIndex];
  // Holding a direction over several frames is harmless: after a match the next entry is 0, and
  // nothing resets while 0 is expected. Where a direction is expected, neutral just waits, but a
  // wrong direction or a diagonal, such as 9 for left and down, starts the code over.
  if (current == expected) {
    if (CODE[++f.codeIndex] == -1) {
      g.state.hiddenMode = 1;
      f.codeIndex = 0;
    }
  } else if (expected != 0 && current != 0) {
    f.codeIndex = 0;
  }
}

}  // namespace

void enterTitle(Game& g) {
  playSong(g.audio, SONG_SILENCE);
  g.flow.screen = Screen::TITLE_RELEASE;
  titleFrame(g);
}

// One frame of the title: on through its phases, to the service menu, or on to the demo or a game.
void titleFrame(Game& g) {
  Flow& f = g.flow;
  if (f.screen == Screen::TITLE_RELEASE) {
    // Until the fire buttons are let go nothing advances, so a press carried over from the
    // previous screen cannot skip the ranking.
    if (anyHeld(g, FIRE_BUTTONS)) return;  // the picture stays as it was
    startPhase(g, 1);
    composeTitle(g);
    return;
  }
  if (held(g, SERVICE_BUTTONS)) {
    g.out->leave = true;
    f.screen = Screen::NONE;
    return;
  }
  const bool fire = anyTriggered(g, FIRE_BUTTONS);
  switch (f.screen) {
    case Screen::TITLE_RANKING:
      if (fire) {
        f.screen = Screen::TITLE_BLANK;
        f.phaseFrames = 0;
        f.toTitle = 1;
        break;
      }
      // Ends on frame 709, when 664 - 709 = -45 puts row 0 past the left limit in
      // drawRankingColumns.
      if (664 - ++f.phaseFrames < -44) {
        f.screen = Screen::TITLE_BLANK;
        f.phaseFrames = 0;
      }
      break;
    case Screen::TITLE_BLANK:
      if (fire) f.toTitle = 1;
      if (++f.phaseFrames >= 8) {
        // Fire during the ranking or the blank leads to phase 3. Skipping phase 2 this way leaves
        // newLevelRank set, as only startPhase(g, 2) clears it here.
        startPhase(g, f.toTitle || f.titlePhase == 2 ? 3 : 2);
      }
      break;
    case Screen::TITLE:
      if (fire) {
        creditContinues(g);
        return;
      }
      watchCode(g);
      if (++f.phaseFrames >= TITLE_FRAMES) {
        // Set before creditContinues, the same call a fire press makes, so that the two cases can
        // be told apart.
        g.state.demoMode = 1;
        creditContinues(g);
        return;
      }
      break;
    default:
      break;
  }
  composeTitle(g);
}

// --- the character select ---

namespace {

void confirmCharacter(Game& g) {
  playEffect(g.audio, SFX_ITEM, 0);
  playSong(g.audio, SONG_SILENCE);
  g.flow.confirmed = 1;
}

void composeSelect(Game& g) {
  updateStarfield(g, nullptr, false);
  compose(g, Picture::SELECT, characterAvailable(g, g.flow.selection));
}

}  // namespace

void selectFrame(Game& g) {
  Flow& f = g.flow;
  GameState& s = g.state;
  if (f.confirmed) {
    // Once confirmed, input is no longer looked at; the screen keeps being drawn until channel 0
    // falls silent.
    if (!channelSounds(g.audio, 0)) {
      s.character = FIRST_CHARACTER + f.selection;
      s.statsRecord = f.selection;
      ++statsOf(g)->starts;
      gameBegins(g);
      return;
    }
    composeSelect(g);
    return;
  }
  if (held(g, SERVICE_BUTTONS)) {
    g.out->leave = true;
    f.screen = Screen::NONE;
    return;
  }
  const FrameControls& c = g.controls;
  // Only a move away from neutral counts, so a held stick steps once. Adding 30 pixels per step
  // first draws the list near its old place, and the offset then shrinks to 0.
  if (c.stickY != 0 && f.previousStickY == 0) {
    f.selection = (f.selection + c.stickY + CHARACTER_COUNT) % CHARACTER_COUNT;
    playEffect(g.audio, SFX_CURSOR, 0);
    f.selectOffset += 30 * c.stickY;
  }
  f.previousStickY = c.stickY;
  if (f.selectOffset != 0) {
    // A quarter of the distance per frame, at least 1, as a step of 0 would leave the list stuck
    // at 3 pixels. From 30 it goes 23, 18, 14, 11 and so on, reaching 0 in 13 frames.
    const int32_t step = std::abs(f.selectOffset) / 4 > 1 ? std::abs(f.selectOffset) / 4 : 1;
    f.selectOffset += f.selectOffset > 0 ? -step : step;
  }
  if (c.stickX != 0 || c.stickY != 0 || c.heldButtons != 0)
    f.idleFrames = 0;
  else
    ++f.idleFrames;
  // After the timeout a locked selection is replaced by random draws until one is available.
  if (f.idleFrames > SELECT_TIMEOUT) {
    while (!characterAvailable(g, f.selection)) f.selection = below(g, CHARACTER_COUNT);
    confirmCharacter(g);
  } else if (anyTriggered(g, FIRE_BUTTONS)) {
    if (characterAvailable(g, f.selection))
      confirmCharacter(g);
    else
      playEffect(g.audio, SFX_REFUSE, 0);
  }
  composeSelect(g);
}

void enterSelect(Game& g) {
  Flow& f = g.flow;
  playSong(g.audio, g.state.hiddenMode ? SONG_SELECT_HIDDEN : SONG_SELECT);
  f.selection = g.state.character - FIRST_CHARACTER;
  if (f.selection < 0 || f.selection >= CHARACTER_COUNT) f.selection = 0;
  f.selectOffset = 0;
  // With the previous stick taken as neutral, a direction already held moves the selection in the
  // selectFrame call below.
  f.previousStickY = 0;
  f.idleFrames = 0;
  f.confirmed = 0;
  f.screen = Screen::SELECT;
  selectFrame(g);
}

}  // namespace zev::flow
