#include "app/entry.h"

#include <cstdio>
#include <string>

#include "archive_constants.h"

#include "app/game_top.h"
#include "common/status.h"
#include "core/frame.h"
#include "core/globals.h"
#include "files/per_user_path.h"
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

bool tryMode(int32_t width, int32_t height) {
  return gameDisplay.open(TITLE, width, height, 8, !windowed) == STATUS_OK;
}

// The requested mode when it holds the picture, then the fallbacks for the orientation.
bool chooseDisplayMode() {
  const int32_t pw = rotated ? GAME_HEIGHT : GAME_WIDTH;
  const int32_t ph = rotated ? GAME_WIDTH : GAME_HEIGHT;
  if (requestedWidth >= pw && requestedHeight >= ph && tryMode(requestedWidth, requestedHeight)) return true;
  static const int32_t upright[3][2] = {{400, 300}, {800, 600}, {640, 480}};
  static const int32_t turned[3][2] = {{320, 240}, {640, 480}, {800, 600}};
  for (const auto& mode : rotated ? turned : upright)
    if (tryMode(mode[0], mode[1])) return true;
  return false;
}

}  // namespace

void shutDownGame() {
  platform::endTimerResolution();
  freeBitmap(gameBitmap);
  gameBitmap = nullptr;
  closeArchive(gameArchive);
  closeSoundDevice(gameSoundEffects);
  closeInput(gameInput);
  for (int i = SPRITE_LAYER_COUNT - 1; i >= 0; --i) destroySpriteLayer(spriteLayers[i]);
  for (int i = FONT_COUNT - 1; i >= 0; --i) destroyFont(fonts[i]);
  // The layer images the boot loaded live to the end of the run.
  for (Bitmap*& image : layerImages) {
    freeBitmap(image);
    image = nullptr;
  }
  gameDisplay.close();
}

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

int32_t gameMain() {
  seedRandom(gameRandom, static_cast<uint32_t>(platform::calendarTime()));
  platform::setPriorityClass(platform::PriorityClass::Normal);
  platform::beginTimerResolution();
  resetGlobals();
  resetFrameState();

  gameSettings = defaultSettings();
  std::string settingsPath;
  if (perUserPath(MAKER_FOLDER, SETTINGS_FILE_NAME, &settingsPath) == 0)
    loadSettings(settingsPath, gameSettings);
  deriveFromSettings(gameSettings);

  if (openArchive(gameArchive, ARCHIVE_FILE_NAME, 0, 0, 0, ARCHIVE_EXPECTED_SIZE, ARCHIVE_EXPECTED_CHECKSUM) != 0) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "データファイル「%s」が見つからないか、破損しています。\nZevraを再インストールしてください。",
                  ARCHIVE_FILE_NAME);
    showError(text);
    shutDownGame();
    return exitCode;
  }

  if (createBitmap(&gameBitmap, GAME_WIDTH, GAME_HEIGHT) != 0) {
    showError("オフスクリーンレイヤーを確保できませんでした。");
    shutDownGame();
    return exitCode;
  }
  clearBitmap(gameBitmap, 0);

  FileHandle fontFile = INVALID_FILE;
  if (findEntry(gameArchive, "chartable.pxl", &fontFile) != 0 ||
      createFont(baseFont(), fontFile, 256, 8, 8, FONT_GRID) != 0) {
    showError("基本フォントの読み込みに失敗しました。\nZevraを再インストールしてください。");
    shutDownGame();
    return exitCode;
  }

  if (createSpriteLayer(spriteLayers[0], gameBitmap, &baseFont(), 64) != 0) {
    showError("基本フォントの処理に失敗しました。");
    shutDownGame();
    return exitCode;
  }

  if (!chooseDisplayMode()) {
    showError("DirectDrawの初期化に失敗しました。");
    shutDownGame();
    return exitCode;
  }

  DisplayPlacement placement = placePicture(gameDisplay.width(), gameDisplay.height(), rotated != 0, stretch != 0);
  doubled = placement.doubled;
  originX = placement.originX;
  originY = placement.originY;

  gameDisplay.applyGamma(displayGamma);
  gameDisplay.fillDrawing(1);
  gameDisplay.copyToScreen(nullptr, false);
  if (!windowed) platform::showCursor(false);

  frameCounter = 0;
  presentFrame();
  gameTop();

  platform::showCursor(true);
  shutDownGame();
  return exitCode;
}

}  // namespace zev
