#pragma once
// The game as start-up leaves it, on the headless backend, in a temporary working folder that
// holds copies of the built data files and the per-user folder. Tests then run the boot, the
// game top or a single screen, and act and look once per presented frame.
//
// Start-up is done here rather than by the program's entry so that a test may hand the boot an
// archive of its own making: the archive is opened without the whole-file check, which only the
// shipped archive can pass.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/boot_sequence.h"
#include "app/entry.h"
#include "app/game_top.h"
#include "common/status.h"
#include "core/board.h"
#include "core/boot_console.h"
#include "core/frame.h"
#include "files/data_archive.h"
#include "files/file_layer.h"
#include "files/settings.h"
#include "game/game_data.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_audio.h"
#include "platform/input_devices.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace zev::test {

inline GlyphShapes shapesFromFont(const Font& font) {
  GlyphShapes s;
  for (int g = 0; g < 256; ++g) {
    const Bitmap* glyph = font.glyphs[g];
    if (!glyph) continue;
    for (int y = 0; y < 8 && y < glyph->height; ++y)
      for (int x = 0; x < 8 && x < glyph->width; ++x)
        if (glyph->mask[y * glyph->pitch + x]) s.shape[g] |= uint64_t{1} << (y * 8 + x);
  }
  return s;
}

// The bytes of every entry of an archive, in directory order.
inline std::vector<ArchiveSource> archiveEntries(const std::string& path) {
  DataArchive archive;
  std::vector<ArchiveSource> entries;
  if (openArchive(archive, path.c_str(), 0, 0, 0, 0, 0) != 0) return entries;
  for (int32_t i = 0; i < archive.count; ++i) {
    FileHandle file = INVALID_FILE;
    uint32_t size = 0;
    ArchiveSource entry{archive.names[static_cast<std::size_t>(i)], {}};
    if (findEntry(archive, entry.name.c_str(), &file, &size) != 0) continue;
    entry.data.resize(size);
    if (fileRead(file, size, entry.data.data()) != size) continue;
    entries.push_back(std::move(entry));
  }
  closeArchive(archive);
  return entries;
}

class BoardTest : public ::testing::Test {
 public:
  Board board;
  GameData gameData;
  std::unique_ptr<TempDir> folder;
  std::filesystem::path previousFolder;
  std::optional<std::string> previousAppData;
  // The data files are the folder's alone, never an installed copy found further on.
  std::optional<ScopedEnv> dataFolder;
  std::map<uint32_t, std::vector<std::function<void()>>> actions;  // by frame
  std::function<void(uint32_t frame)> everyFrame;
  uint32_t frameLimit = 20000;  // a run that goes on longer is stopped and fails
  bool limitHit = false;
  uint32_t lastFrame = ~0u;
  GlyphShapes shapes;

  void SetUp() override {
    if (const char* old = std::getenv("APPDATA")) previousAppData = old;
    previousFolder = std::filesystem::current_path();
    begin();
  }
  void TearDown() override {
    end();
    dataFolder.reset();
    if (previousAppData)
      setenv("APPDATA", previousAppData->c_str(), 1);
    else
      unsetenv("APPDATA");
  }

  // A fresh working folder with copies of the built data files, and a fresh per-user folder.
  void begin() {
    headless::reset();
    folder = std::make_unique<TempDir>();
    std::filesystem::create_directories(file("appdata"));
    setenv("APPDATA", file("appdata").c_str(), 1);
    for (const char* name : {"zev.dat", "zev.map", "zev.ixm"}) {
      std::filesystem::path from = std::filesystem::path(ZEV_BINARY_DIR) / name;
      if (std::filesystem::exists(from)) std::filesystem::copy_file(from, folder->path() / name);
    }
    std::filesystem::current_path(folder->path());
    dataFolder.reset();
    dataFolder.emplace("ZEV_DATA_DIR", folder->path().c_str());
    actions.clear();
    everyFrame = nullptr;
    limitHit = false;
    lastFrame = ~0u;
    headless::setPumpHook([this] { onFrame(); });
  }

  // Shuts down what a run opened, as the program's end does, and leaves the folder.
  void end() {
    if (!folder) return;
    headless::setPumpHook(nullptr);
    closeGameMusic(board.music);
    shutDownGame(board);
    board.input.inputMode = 0;
    gameData = GameData{};
    std::filesystem::current_path(previousFolder);
    folder.reset();
    headless::reset();
    EXPECT_FALSE(limitHit) << "the run did not end by itself";
  }
  void restart() {
    end();
    begin();
  }

  std::string file(const std::string& name) const { return folder->file(name); }

  // Start-up up to the first frame, as the program's entry does it.
  void startUp(const Settings& settings = defaultSettings()) {
    resetBoardState(board);
    board.settings = settings;
    deriveFromSettings(board);
    ASSERT_EQ(openArchive(board.archive, "zev.dat", 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(createBitmap(&board.gameBitmap, GAME_WIDTH, GAME_HEIGHT), 0);
    clearBitmap(board.gameBitmap, 0);
    FileHandle fontFile = INVALID_FILE;
    ASSERT_EQ(findEntry(board.archive, "chartable.pxl", &fontFile), 0);
    ASSERT_EQ(createFont(baseFont(board), fontFile, 256, 8, 8, FONT_GRID), 0);
    ASSERT_EQ(createSpriteLayer(board.spriteLayers[0], board.gameBitmap, &baseFont(board), 64), 0);
    const int32_t width = board.requestedWidth ? board.requestedWidth : 640;
    const int32_t height = board.requestedHeight ? board.requestedHeight : 480;
    ASSERT_EQ(board.display.open("zev", width, height, 8, !board.windowed), 0);
    DisplayPlacement p =
        placePicture(board.display.width(), board.display.height(), board.rotated != 0, board.stretch != 0);
    board.doubled = p.doubled;
    board.originX = p.originX;
    board.originY = p.originY;
    board.display.fillDrawing(1);
    board.display.copyToScreen(nullptr, false);
    board.frameCounter = 0;
    presentFrame(board);
    shapes = shapesFromFont(baseFont(board));
  }

  static Settings displaySettings(uint16_t width, uint16_t height) {
    Settings s = defaultSettings();
    s.displayWidth = width;
    s.displayHeight = height;
    return s;
  }

  // Writes a good backup file holding data, so that the boot's check passes.
  void writeBackupFile(const BackupData& data) {
    std::filesystem::create_directories(file("appdata/vaskel"));
    ASSERT_EQ(saveBackupData(backupFile(), data), 0);
  }
  void writeClearedBackupFile() {
    BackupData data{};
    clearBackupData(data);
    writeBackupFile(data);
  }
  std::string backupFile() const { return file("appdata/vaskel/zev.ee"); }

  // Runs fn at the poll after frame n (the screen sees it while drawing frame n + 1).
  void at(uint32_t frame, std::function<void()> fn) { actions[frame].push_back(std::move(fn)); }
  void pressAt(uint32_t frame, uint8_t key) {
    at(frame, [key] { headless::setKey(key, true); });
    at(frame + 1, [key] { headless::setKey(key, false); });
  }
  void holdFrom(uint32_t frame, uint8_t key) { at(frame, [key] { headless::setKey(key, true); }); }
  void releaseAt(uint32_t frame, uint8_t key) { at(frame, [key] { headless::setKey(key, false); }); }

  // The queue is looked at twice on a frame with a waiting message: act once per frame.
  void onFrame() {
    const uint32_t frame = board.frameCounter;
    if (frame == lastFrame) return;
    lastFrame = frame;
    if (auto it = actions.find(frame); it != actions.end()) {
      auto due = std::move(it->second);
      actions.erase(it);
      for (auto& fn : due) fn();
    }
    if (everyFrame) everyFrame(frame);
    if (frame >= frameLimit && !limitHit) {
      limitHit = true;
      board.running = 0;
    }
  }

  PixelAt bitmapPixels() const {
    return [bitmap = board.gameBitmap](int x, int y) -> uint8_t {
      if (x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return 0;
      return bitmap->pixels[y * bitmap->pitch + x];
    };
  }
  std::vector<std::string> screenRows() const { return readRows(shapes, bitmapPixels()); }
  std::string row(int r) const { return readRow(shapes, bitmapPixels(), r); }
  Cell cell(int column, int r) const { return readCell(shapes, bitmapPixels(), column, r); }
  std::string textAt(int x, int y, int cells) const { return readTextAt(shapes, bitmapPixels(), x, y, cells); }
  int colour(int r, const std::string& text) const { return colourOf(shapes, bitmapPixels(), r, text); }
};

// Key codes used by the tests.
constexpr uint8_t KEY_Z = 0x2C;       // button 0
constexpr uint8_t KEY_X = 0x2D;       // button 1
constexpr uint8_t KEY_SHIFT = 0x2A;   // button 2
constexpr uint8_t KEY_ENTER = 0x1C;   // button 3
constexpr uint8_t KEY_UP = 0xC8;
constexpr uint8_t KEY_DOWN = 0xD0;
constexpr uint8_t KEY_LEFT = 0xCB;
constexpr uint8_t KEY_RIGHT = 0xCD;

}  // namespace zev::test
