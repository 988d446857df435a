/*
 * Keeps a menu cursor's state from frame to frame in MenuCursor, which makeCursor sets up and
 * updateCursor then moves, wraps and blinks, and supplies the shared confirmation test and footer.
 */
#include "service/service_controls.h"

#include "build_info.h"
#include "service/text_screen.h"

namespace zev {

MenuCursor makeCursor(const Input& input, int32_t selection, int32_t count, int32_t firstRow, int32_t rowStep) {
  MenuCursor cursor;
  cursor.selection = selection;
  cursor.count = count;
  cursor.firstRow = firstRow;
  cursor.rowStep = rowStep;
  cursor.lastAxis = directionValue(input, DIRECTION_VERTICAL);
  return cursor;
}

int32_t cursorRow(const MenuCursor& cursor, int32_t item) { return cursor.firstRow + cursor.rowStep * item; }

void updateCursor(TextScreen& screen, MenuCursor& c, const Input& input) {
  const int32_t axis = directionValue(input, DIRECTION_VERTICAL);
  if (axis != 0 && c.lastAxis == 0) {
    // Must come before selection changes, or the old row would keep its arrow.
    putChar(screen, 0, CURSOR_COLUMN, cursorRow(c, c.selection), LABEL_COLOUR);
    // The second remainder handles a step up from the top: selection 0, axis -1 and count 3 give
    // -1, then 2 % 3 = 2.
    c.selection = ((c.selection + axis) % c.count + c.count) % c.count;
    c.blink = 0;
  }
  c.lastAxis = axis;
  putChar(screen, c.blink < BLINK_SHOWN ? CURSOR_GLYPH : 0, CURSOR_COLUMN, cursorRow(c, c.selection), CURSOR_COLOUR);
  c.blink = (c.blink + 1) % BLINK_PERIOD;
}

// 9 is 1001 in binary, the bits of buttons 0 and 3.
bool confirmed(const Input& input) { return (input.triggeredButtons & 9) != 0; }

void putFooter(TextScreen& screen) {
  putText(screen, MAKER_ADDRESS, 2, 30, VALUE_COLOUR);
  putText(screen, VERSION_LINE, 2, 33, VERSION_COLOUR);
  putText(screen, MAKER_LINE_1, 2, 34, VERSION_COLOUR);
  putText(screen, MAKER_LINE_2, 2, 35, VERSION_COLOUR);
}

}  // namespace zev
