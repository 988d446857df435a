/*
 * Keeps six values as key and number lines in a small text file. The result of loading counts only
 * when valid is true, which takes a complete file with a positive size; a missing or damaged one
 * leaves it false. Both functions spell out the keys, so they must change together.
 */
#include "app/window_memory.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/status.h"
#include "files/file_layer.h"
#include "files/per_user_path.h"

namespace zev {

RememberedWindow loadWindowMemory() {
  RememberedWindow r;
  std::string path;
  std::vector<uint8_t> bytes;
  if (perUserPath(MAKER_FOLDER, WINDOW_FILE_NAME, &path) != STATUS_OK || readWholeFile(path, bytes, 4096) != STATUS_OK)
    return r;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  int seen = 0;
  // One "key value" a line; the comment the game writes at the top, and blank lines, are skipped.
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    if (!(fields >> key) || key[0] == '#') continue;
    long long value = 0;
    // Checked before the narrowing to 32 bits. One bad number, even under an unknown key, drops
    // the values already read.
    if (!(fields >> value) || value < -100000 || value > 100000) return RememberedWindow{};
    const int32_t v = static_cast<int32_t>(value);
    if (key == "fullscreen") r.placement.fullScreen = v != 0, seen |= 1;
    else if (key == "x") r.placement.x = v, seen |= 2;
    else if (key == "y") r.placement.y = v, seen |= 4;
    else if (key == "width") r.placement.width = v, seen |= 8;
    else if (key == "height") r.placement.height = v, seen |= 16;
    else if (key == "settings-windowed") r.settingsWindowed = v != 0, seen |= 32;
  }
  // 63 is all six bits, 1 to 32: a file without height stops at 47 and stays invalid. A repeated
  // key sets its bit again and its last value wins.
  r.valid = seen == 63 && r.placement.width > 0 && r.placement.height > 0;
  return r;
}

void saveWindowMemory(const platform::WindowPlacement& p, bool settingsWindowed) {
  std::string path;
  if (perUserPath(MAKER_FOLDER, WINDOW_FILE_NAME, &path) != STATUS_OK) return;
  char text[256];
  const int n = std::snprintf(text, sizeof text,
                              "# the game's window as it was left; delete this file to forget it\n"
                              "fullscreen %d\nx %d\ny %d\nwidth %d\nheight %d\nsettings-windowed %d\n",
                              p.fullScreen ? 1 : 0, static_cast<int>(p.x), static_cast<int>(p.y),
                              static_cast<int>(p.width), static_cast<int>(p.height), settingsWindowed ? 1 : 0);
  // snprintf returns the length it wanted, so a cut text is never written.
  if (n <= 0 || n >= static_cast<int>(sizeof text)) return;
  replaceFileContents(path, std::vector<uint8_t>(text, text + n));
}

}  // namespace zev
