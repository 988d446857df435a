/*
 * Captures the shown screen, picks a free name from the local time and writes the picture as a PNG
 * with its 256-colour palette.
 */
#include "core/screen_shot.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/status.h"
#include "core/board.h"
#include "files/per_user_path.h"
#include "platform/system.h"
#include "png/png_io.h"

namespace zev {

void saveScreenShot(Board& board) {
  platform::ScreenImage screen;
  std::string folder;
  // The folder is looked up only after a successful capture. If either fails, the function returns
  // without a message.
  if (!board.display.captureScreen(screen) || picturesFolder(folder) != STATUS_OK) return;
  const std::time_t now = static_cast<std::time_t>(platform::calendarTime());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "zev-%Y%m%d-%H%M%S", &local);
  std::string path = folder + "/" + stamp + ".png";
  // A second picture within the same second gets "-2", the next "-3"; the bound on n ends the
  // search.
  for (int n = 2; std::filesystem::exists(path) && n < 100; ++n) path = folder + "/" + stamp + "-" + std::to_string(n) + ".png";
  // Only the pixels are moved out, so screen.palette can still be read below.
  png::IndexedImage image{screen.width, screen.height, std::move(screen.pixels)};
  std::array<png::Rgb, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = {screen.palette[i].red, screen.palette[i].green, screen.palette[i].blue};
  const std::string error = png::writeIndexed(path, image, palette);
  if (error.empty())
    std::fprintf(stderr, "zev: the screen is in %s\n", path.c_str());
  else
    std::fprintf(stderr, "zev: the screen could not be kept: %s\n", error.c_str());
}

}  // namespace zev
