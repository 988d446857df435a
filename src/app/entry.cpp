/*
 * Brings the program up, runs the game and takes everything down again. gameMain fills one shared
 * Board step by step: settings, archive, bitmap, base font, first sprite layer, then the display.
 * A step that fails from the archive on shows a message, calls shutDownGame and returns
 * EXIT_STARTUP_FAILED. Once the display is open, gameTop runs until the program ends, and the same
 * shutDownGame cleans up and stores the window's place, which rememberWindow picks up in the next
 * run.
 */
#include "app/entry.h"

#include <cstdio>
#include <string>

#include "archive_constants.h"

#include "app/game_top.h"
#include "app/window_memory.h"
#include "common/error_numbers.h"
#include "common/status.h"
#include "core/board.h"
#include "core/frame.h"
#include "files/data_folders.h"
#include "files/per_user_path.h"
#include "game/game_data.h"
#include "game/random.h"
#include "platform/system.h"
#include "platform/window.h"

namespace zev {
namespace {

constexpr const char* CAPTION = "zev";
constexpr const char* TITLE = "zev";

void showError(const char* text) {
  platform::showMessageBox(CAPTION, text, platform::MessageIcon::Error);
}

bool tryMode(Board& board, int32_t width, int32_t height, const std::string& choices) {
  return board.display.open(TITLE, width, height, 8, !board.windowed,
                            board.windowPlaced ? &board.windowPlacement : nullptr,
                            choices.empty() ? nullptr : choices.c_str()) == STATUS_OK;
}

// The window as the last run left it, unless the settings have changed the choice since.
void rememberWindow(Board& board) {
  // The stored settingsWindowed is the setting of that run, not the state of its window. With
  // windowed settings and a game left in full screen, the next run starts in full screen, with
  // windowed at 0. If the setting is changed in between, the two differ and the setting wins.
  const RememberedWindow remembered = loadWindowMemory();
  const bool settingsWindowed = (board.settings.displayFlags & DISPLAY_WINDOWED) != 0;
  if (!remembered.valid || remembered.settingsWindowed != settingsWindowed || board.settings.rotated) return;
  board.windowPlaced = true;
  board.windowPlacement = remembered.placement;
  board.windowed = remembered.placement.fullScreen ? 0 : 1;
}

// The requested mode when it holds the picture, then the fallbacks for the orientation.
bool chooseDisplayMode(Board& board) {
  const int32_t pw = board.rotated ? GAME_HEIGHT : GAME_WIDTH;
  const int32_t ph = board.rotated ? GAME_WIDTH : GAME_HEIGHT;
  std::string choices;
  // Without a path, choices stays empty and tryMode hands the display a null pointer instead.
  if (perUserPath(MAKER_FOLDER, DISPLAY_CHOICES_FILE_NAME, &choices) != STATUS_OK) choices.clear();
  if (board.requestedWidth >= pw && board.requestedHeight >= ph &&
      tryMode(board, board.requestedWidth, board.requestedHeight, choices))
    return true;
  // Tried in this order, and not compared with the picture's size as the requested mode is.
  static const int32_t upright[3][2] = {{400, 300}, {800, 600}, {640, 480}};
  static const int32_t turned[3][2] = {{320, 240}, {640, 480}, {800, 600}};
  for (const auto& mode : board.rotated ? turned : upright)
    if (tryMode(board, mode[0], mode[1], choices)) return true;
  return false;
}

}  // namespace

void shutDownGame(Board& board) {
  // Asked while the display is still open, as it is closed at the end; without a placement nothing
  // is saved.
  platform::WindowPlacement placement;
  if (platform::windowPlacement(placement))
    saveWindowMemory(placement, (board.settings.displayFlags & DISPLAY_WINDOWED) != 0);
  platform::endTimerResolution();
  freeBitmap(board.gameBitmap);
  board.gameBitmap = nullptr;
  closeArchive(board.archive);
  closeSoundDevice(board.soundEffects);
  closeInput(board.input);
  // Layers go before the fonts, since layer 0 was created with a pointer to the base font.
  for (int i = SPRITE_LAYER_COUNT - 1; i >= 0; --i) destroySpriteLayer(board.spriteLayers[i]);
  for (int i = FONT_COUNT - 1; i >= 0; --i) destroyFont(board.fonts[i]);
  // The layer images the boot loaded live to the end of the run.
  for (Bitmap*& image : board.layerImages) {
    freeBitmap(image);
    image = nullptr;
  }
  board.display.close();
}

// Doubling needs room for twice the picture both ways and no stretching. A doubled picture is 2 *
// pw wide, so centring it gives width / 2 - pw. The left edge is then rounded down to a multiple
// of 8: with 100 spare pixels an undoubled picture would start at 50, and 50 & ~7 makes that 48.
DisplayPlacement placePicture(int32_t width, int32_t height, bool rotatedPicture, bool stretched) {
  const int32_t pw = rotatedPicture ? GAME_HEIGHT : GAME_WIDTH;
  const int32_t ph = rotatedPicture ? GAME_WIDTH : GAME_HEIGHT;
  DisplayPlacement p{};
  p.doubled = !stretched && width >= 2 * pw && height >= 2 * ph ? 1 : 0;
  if (p.doubled) {
    p.originX = ((width >> 1) - pw) & ~7;
    p.originY = (height >> 1) - ph;
  } else {
    p.originX = ((width - pw) >> 1) & ~7;
    p.originY = (height - ph) >> 1;
  }
  return p;
}

int32_t gameMain(Board& board, GameData& data) {
  seedRandom(board.random, static_cast<uint32_t>(platform::calendarTime()));
  platform::requestPriority(platform::ProcessPriority::Normal);
  platform::beginTimerResolution();
  resetBoardState(board);

  // The defaults go in first, so they stand when there is no settings path. rememberWindow has to
  // follow the load, because it compares the remembered choice with the loaded settings.
  board.settings = defaultSettings();
  std::string settingsPath;
  // What a save cut short by a kill left beside our files.
  removeStaleSaveTemporaries();
  if (perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, &settingsPath) == 0)
    loadSettings(settingsPath, board.settings);
  deriveFromSettings(board);
  rememberWindow(board);

  const DataFileSearch archiveFile = findDataFile(ARCHIVE_FILE_NAME);
  if (const int32_t status = openArchive(board.archive, archiveFile.path.c_str(), 0, 0, 0, ARCHIVE_EXPECTED_SIZE,
                                         ARCHIVE_EXPECTED_CHECKSUM);
      status != 0) {
    // Below the message, which file was tried, or where it was looked for.
    const std::string where = archiveFile.found ? archiveFile.path + ": damaged or unreadable (" + std::to_string(shownStatus(status)) + ")"
                                                : notFoundText(ARCHIVE_FILE_NAME, archiveFile);
    const std::string text = std::string("データファイル「") + ARCHIVE_FILE_NAME +
                             "」が見つからないか、破損しています。\nZevraを再インストールしてください。\n\n" + where;
    showError(text.c_str());
    shutDownGame(board);
    return EXIT_STARTUP_FAILED;
  }

  if (createBitmap(&board.gameBitmap, GAME_WIDTH, GAME_HEIGHT) != 0) {
    showError("オフスクリーンレイヤーを確保できませんでした。");
    shutDownGame(board);
    return EXIT_STARTUP_FAILED;
  }
  clearBitmap(board.gameBitmap, 0);

  FileHandle fontFile = INVALID_FILE;
  // createFont runs only once the entry has been found; a failure of either gives the same
  // message.
  if (findEntry(board.archive, "chartable.pxl", &fontFile) != 0 ||
      createFont(baseFont(board), fontFile, 256, 8, 8, FONT_GRID) != 0) {
    showError("基本フォントの読み込みに失敗しました。\nZevraを再インストールしてください。");
    shutDownGame(board);
    return EXIT_STARTUP_FAILED;
  }

  if (createSpriteLayer(board.spriteLayers[0], board.gameBitmap, &baseFont(board), 64) != 0) {
    showError("基本フォントの処理に失敗しました。");
    shutDownGame(board);
    return EXIT_STARTUP_FAILED;
  }

  // Comes after the archive, bitmap and font, so their failures are reported before any display
  // mode is taken.
  if (!chooseDisplayMode(board)) {
    showError("DirectDrawの初期化に失敗しました。");
    shutDownGame(board);
    return EXIT_STARTUP_FAILED;
  }

  // Uses the size the display really opened with, which may be a fallback and not the requested
  // mode.
  DisplayPlacement placement =
      placePicture(board.display.width(), board.display.height(), board.rotated != 0, board.stretch != 0);
  board.doubled = placement.doubled;
  board.originX = placement.originX;
  board.originY = placement.originY;

  board.display.applyGamma(board.displayGamma);
  board.display.fillDrawing(1);
  board.display.copyToScreen(nullptr, false);
  if (!board.windowed) platform::showCursor(false);

  board.frameCounter = 0;
  presentFrame(board);
  gameTop(board, data);

  platform::showCursor(true);
  shutDownGame(board);
  return board.exitCode;
}

}  // namespace zev
