// The input test and the sound test of the service menu.
#include <cstdio>

#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
#include "service/service_controls.h"
#include "service/service_menu.h"
#include "service/text_screen.h"

namespace zev {
namespace {

bool present(Board& board) { return presentFrame(board) != QUIT_STATUS; }

constexpr int32_t STATE_COLUMN = 23;

// Both words are three characters wide, so each fully covers the other; without its trailing
// space, ON would leave the last F of OFF standing.
void putState(TextScreen& screen, bool on, int32_t row) {
  if (on)
    putText(screen, "ON ", STATE_COLUMN, row, VALUE_COLOUR);
  else
    putText(screen, "OFF", STATE_COLUMN, row, TITLE_COLOUR);
}

constexpr int32_t SOUND_NUMBERS = 32;  // 0x00 to 0x1F on both lines
// Item numbers follow the rows of soundTest's cursor, which starts at row 5 with a step of 2: rows
// 5, 7 and 9.
constexpr int32_t MUSIC_ITEM = 0;
constexpr int32_t EFFECT_ITEM = 1;
constexpr int32_t EXIT_ITEM = 2;

// Two hexadecimal digits with a leading zero, so a new number fully replaces the old one: 31 shows
// as 1F, 5 as 05.
void putNumber(TextScreen& screen, int32_t number, int32_t row) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(number));
  putText(screen, text, 24, row, VALUE_COLOUR);
}

}  // namespace

// Button b has its trigger state on row 10 + 2 * b and its held state on the row below, so button
// 3 uses 16 and 17. Labels are drawn once; only the states are rewritten each frame.
void inputTest(Board& board) {
  TextScreen screen;
  clearTextScreen(screen, board);
  if (!present(board)) return;
  putText(screen, "INPUT TEST", 2, 2, TITLE_COLOUR);
  static constexpr const char* DIRECTIONS[4] = {"UP", "DOWN", "LEFT", "RIGHT"};
  static constexpr int32_t DIRECTION_CODES[4] = {DIRECTION_UP, DIRECTION_DOWN, DIRECTION_LEFT, DIRECTION_RIGHT};
  for (int32_t i = 0; i < 4; ++i) putText(screen, DIRECTIONS[i], 5, 5 + i, LABEL_COLOUR);
  for (int32_t b = 0; b < 4; ++b) {
    char label[32];
    std::snprintf(label, sizeof label, "BTN %d TRIG", static_cast<int>(b));
    putText(screen, label, 5, 10 + 2 * b, LABEL_COLOUR);
    std::snprintf(label, sizeof label, "BTN %d PUSH", static_cast<int>(b));
    putText(screen, label, 5, 11 + 2 * b, LABEL_COLOUR);
  }
  putText(screen, "PRESS BTN 2 AND 3", 2, 26, INSTRUCTION_COLOUR);
  putText(screen, "(SHIFT & ENTER KEYS)", 2, 27, INSTRUCTION_COLOUR);
  putText(screen, "TO GO BACK TO MENU", 4, 28, INSTRUCTION_COLOUR);
  putFooter(screen);
  for (;;) {
    for (int32_t i = 0; i < 4; ++i) putState(screen, directionHeld(board.input, DIRECTION_CODES[i]), 5 + i);
    for (int32_t b = 0; b < 4; ++b) {
      putState(screen, buttonTriggered(board.input, b), 10 + 2 * b);
      putState(screen, buttonHeld(board.input, b), 11 + 2 * b);
    }
    renderTextScreen(screen, board);
    if (!present(board)) return;
    // Checked after the frame is presented, so both buttons are shown ON before the test ends. One
    // of them alone does not leave, so each can be tested.
    if (buttonHeld(board.input, 2) && buttonHeld(board.input, 3)) return;
  }
}

void soundTest(Board& board) {
  TextScreen screen;
  if (!present(board)) return;
  clearTextScreen(screen, board);
  if (!present(board)) return;
  putText(screen, "SOUND TEST", 2, 2, TITLE_COLOUR);
  putText(screen, "MUSIC", 5, 5, LABEL_COLOUR);
  putText(screen, "SOUND EFFECT", 5, 7, LABEL_COLOUR);
  putText(screen, "EXIT", 5, 9, LABEL_COLOUR);
  putFooter(screen);
  int32_t music = 0, effect = 0;
  MenuCursor cursor = makeCursor(board.input, 0, 3, 5, 2);
  // Starting from the current axis keeps a stick already held from changing a number; it must
  // return to 0 before it counts as a new step.
  int32_t lastAxis = directionValue(board.input, DIRECTION_HORIZONTAL);
  for (;;) {
    updateCursor(screen, cursor, board.input);
    const int32_t axis = directionValue(board.input, DIRECTION_HORIZONTAL);
    if (axis != 0 && lastAxis == 0) {
      // Adding SOUND_NUMBERS first keeps the remainder from going negative: from 0 with axis -1,
      // 31 % 32 = 31; from 31 with axis 1, 64 % 32 = 0.
      if (cursor.selection == MUSIC_ITEM) music = (music + axis + SOUND_NUMBERS) % SOUND_NUMBERS;
      if (cursor.selection == EFFECT_ITEM) effect = (effect + axis + SOUND_NUMBERS) % SOUND_NUMBERS;
    }
    lastAxis = axis;
    bool leave = false;
    if (confirmed(board.input)) {
      if (cursor.selection == MUSIC_ITEM) playSong(board.music, music);  // above 13: song 0, silence
      if (cursor.selection == EFFECT_ITEM) playSoundEffect(board.soundEffects, effect, 0, 0, false);
      leave = cursor.selection == EXIT_ITEM;
    }
    putNumber(screen, music, 5);
    putNumber(screen, effect, 7);
    renderTextScreen(screen, board);
    if (!present(board) || leave) return;
  }
}

}  // namespace zev
