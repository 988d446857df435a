/*
 * Shows one page of play statistics at a time, for a single character or for all of them together,
 * and formats the figures on it. The totals are worked out once on entry; after that each round
 * clears the grid, writes the page for the current selection and hands over to runPage. That
 * function redraws the page until the stick moves the selection, which leads to another round, or
 * until a confirmation or a quit ends the screen.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
#include "service/service_controls.h"
#include "service/service_menu.h"
#include "service/statistics.h"
#include "service/text_screen.h"

namespace zev {
namespace {

// One below the first character, so stepping back from character 0 reaches it. It must not be used
// as an index into characterStats.
constexpr int32_t GRAND_TOTAL = -1;
constexpr int32_t VALUE_END_COLUMN = 25;
constexpr int32_t CHARACTER_FONT = 3;

bool present(Board& board) { return presentFrame(board) != QUIT_STATUS; }

// Right-aligns the value so that its last character falls in VALUE_END_COLUMN: the nine characters
// of "12h03m04s" start at column 17 and end at 25.
void putValue(TextScreen& screen, const std::string& value, int32_t row) {
  putText(screen, value.c_str(), VALUE_END_COLUMN + 1 - static_cast<int32_t>(value.size()), row, VALUE_COLOUR);
}

std::string number(uint32_t value) { return std::to_string(value); }

void putPage(TextScreen& screen, const CharacterStats& s, int32_t selection) {
  putText(screen, "STATISTICS", 2, 2, TITLE_COLOUR);
  if (selection == GRAND_TOTAL)
    putText(screen, "GRAND TOTAL", 3, 5, CURSOR_COLOUR);
  else
    putText(screen, "CHARACTER:", 3, 5, VERSION_COLOUR);
  struct Line {
    int32_t row, column;
    const char* label;
  };
  static constexpr Line LABELS[] = {
      {7, 4, "#STARTS"},   {9, 4, "HISCORE"},     {10, 4, "HI MULT."}, {12, 4, "LEVEL"},
      {13, 5, "CLEARED"},  {14, 5, "MISSED"},     {15, 5, "HIGHEST E."}, {16, 5, "HIGHEST"},
      {17, 5, "AVERAGE"},  {19, 4, "RENGEKI"},    {20, 5, "HIGHEST"},  {21, 5, "HI.TRASHED"},
      {23, 4, "PLAY TIME"}, {24, 5, "TOTAL"},     {25, 5, "LONGEST"},  {26, 5, "AVERAGE"},
      {27, 5, "SHORTEST"},
  };
  for (const Line& l : LABELS) putText(screen, l.label, l.column, l.row, LABEL_COLOUR);
  putValue(screen, number(s.starts), 7);
  // The stored score is a tenth of the one displayed: 12345 appears as 123450.
  putValue(screen, number(s.hiScore) + "0", 9);
  putValue(screen, number(s.multiplierBest), 10);
  putValue(screen, number(s.cleared), 13);
  putValue(screen, number(s.missed), 14);
  putValue(screen, number(s.highestE), 15);
  // The sign is dropped for display, so -12 appears as 12.
  putValue(screen, number(static_cast<uint32_t>(std::abs(static_cast<int32_t>(s.levelBest)))), 16);
  putValue(screen, formatAverageLevel(s), 17);
  putValue(screen, number(s.chainBest), 20);
  putValue(screen, number(s.trashedBest), 21);
  putValue(screen, formatPlayTime(s.playTimeTotal), 24);
  putValue(screen, formatPlayTime(s.playTimeLongest), 25);
  // Whole seconds, with the fraction cut off: 1000 seconds over 3 starts give 333, shown as
  // 0h05m33s. Without the test, a character with no starts would divide by zero.
  putValue(screen, formatPlayTime(s.starts ? s.playTimeTotal / s.starts : 0), 26);
  putValue(screen, formatPlayTime(s.playTimeShortest), 27);
  putFooter(screen);
  putText(screen, "UP/DOWN TO SELECT CHAR", 2, 29, INSTRUCTION_COLOUR);
  // Over the maker's address, which may be longer than the instruction.
  for (int32_t c = 2; c < TEXT_COLUMNS; ++c) putChar(screen, 0, c, 30, LABEL_COLOUR);
  putText(screen, "BUTTON TO RETURN TO MENU", 2, 30, INSTRUCTION_COLOUR);
}

void drawFrame(const TextScreen& screen, Board& board, int32_t selection) {
  renderTextScreen(screen, board);
  // Drawn after the grid, since renderTextScreen clears the bitmap and would wipe the character
  // out. It has to be repeated for each frame for the same reason.
  if (selection != GRAND_TOTAL)
    drawGlyphShadow(board.fonts[CHARACTER_FONT], static_cast<uint8_t>(FIRST_CHARACTER + selection), board.gameBitmap, 122, 34, 255);
}

// Either axis changes the page; the horizontal one counts only while the vertical one is centred.
int32_t axisValue(const Input& input) {
  const int32_t vertical = directionValue(input, DIRECTION_VERTICAL);
  return vertical != 0 ? vertical : directionValue(input, DIRECTION_HORIZONTAL);
}

enum class Next { STAY, LEAVE };

// One page: waits for the stick to come back to the centre, then for its next step. LEAVE on a
// confirmation or when quitting.
Next runPage(TextScreen& screen, Board& board, int32_t& selection) {
  // runPage is entered anew after each step, so without this wait a stick held over would turn a
  // page every time.
  while (axisValue(board.input) != 0) {
    drawFrame(screen, board, selection);
    if (!present(board) || confirmed(board.input)) return Next::LEAVE;
  }
  for (;;) {
    drawFrame(screen, board, selection);
    if (!present(board) || confirmed(board.input)) return Next::LEAVE;
    if (const int32_t step = axisValue(board.input); step != 0) {
      selection += step;
      // The selection runs in a ring of GRAND_TOTAL and the characters: one step past the last
      // character gives GRAND_TOTAL, and one step back from GRAND_TOTAL gives -2, which becomes
      // the last character.
      if (selection > CHARACTER_COUNT - 1) selection = GRAND_TOTAL;
      if (selection < GRAND_TOTAL) selection = CHARACTER_COUNT - 1;
      return Next::STAY;
    }
  }
}

}  // namespace

CharacterStats grandTotal(const BackupData& data) {
  CharacterStats t{};
  // The other figures can start from 0, but here 0 would beat every real time. If no character has
  // a shorter time, 65535 stays and is shown as 18h12m15s.
  t.playTimeShortest = 65535;
  int32_t level = 0;
  for (const CharacterStats& s : data.characterStats) {
    t.starts += s.starts;
    t.playTimeTotal += s.playTimeTotal;
    t.missed += s.missed;
    t.cleared += s.cleared;
    if (s.playTimeShortest < t.playTimeShortest) t.playTimeShortest = s.playTimeShortest;
    if (s.playTimeLongest > t.playTimeLongest) t.playTimeLongest = s.playTimeLongest;
    if (s.chainBest > t.chainBest) t.chainBest = s.chainBest;
    if (s.trashedBest > t.trashedBest) t.trashedBest = s.trashedBest;
    if (s.hiScore > t.hiScore) t.hiScore = s.hiScore;
    if (s.multiplierBest > t.multiplierBest) t.multiplierBest = s.multiplierBest;
    if (s.highestE > t.highestE) t.highestE = s.highestE;
    // Magnitudes are compared, so a level of -12 outranks 9 and the total holds 12.
    if (std::abs(static_cast<int32_t>(s.levelBest)) > level) level = std::abs(static_cast<int32_t>(s.levelBest));
  }
  t.levelBest = static_cast<int16_t>(level);
  return t;
}

std::string formatPlayTime(uint32_t seconds) {
  char text[32];
  // 3725 seconds give 1h02m05s; the hours are neither padded nor capped.
  std::snprintf(text, sizeof text, "%uh%02um%02us", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return text;
}

std::string formatAverageLevel(const CharacterStats& stats) {
  // The cast keeps the fraction: 7 cleared in 2 starts give 3.5 + 1, shown as 4.50.
  const double average = stats.starts ? static_cast<double>(stats.cleared) / stats.starts + 1.0 : 1.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", average);
  return text;
}

void statisticsScreen(Board& board, const BackupData& backupData) {
  TextScreen screen;
  if (!present(board)) return;
  clearTextScreen(screen, board);
  if (!present(board)) return;
  const CharacterStats total = grandTotal(backupData);
  int32_t selection = GRAND_TOTAL;
  for (;;) {
    // putPage writes only the cells its texts cover, so a shorter value would otherwise leave
    // digits of the previous page standing beside it.
    clearTextScreen(screen, board);
    if (!present(board) || confirmed(board.input)) return;
    putPage(screen, selection == GRAND_TOTAL ? total : backupData.characterStats[static_cast<std::size_t>(selection)], selection);
    if (runPage(screen, board, selection) == Next::LEAVE) return;
  }
}

}  // namespace zev
