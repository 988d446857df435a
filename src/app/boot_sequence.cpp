#include "app/boot_sequence.h"

#include <cstdio>
#include <cstring>

#include "common/endian.h"
#include "common/status.h"
#include "core/board.h"
#include "core/boot_console.h"
#include "core/frame.h"
#include "game/game_data.h"
#include "graphics/image.h"
#include "platform/resources.h"

namespace zev {
namespace {

constexpr uint8_t WHITE = 255;
constexpr uint8_t GREEN = 70;
constexpr uint8_t YELLOW = 250;
constexpr uint8_t RED = 220;

struct FontEntry {
  const char* name;
  int32_t size;
};

// Fonts 1 to 7.
constexpr FontEntry FONT_ENTRIES[7] = {{"10pt.pxl", 10}, {"12pt.pxl", 12}, {"14pt.pxl", 14},
                                       {"18pt.pxl", 18}, {"24pt.pxl", 24}, {"32pt.pxl", 32},
                                       {"chartablev.pxl", 8}};

// What a step of the boot leads to.
enum class Outcome { NEXT, QUIT, FATAL };

// Presents n frames; false once the program is quitting.
bool wait(Board& board, int32_t n) { return presentFrames(board, n) != QUIT_STATUS; }

void print(Board& board, const char* text, uint8_t colour = WHITE) { consolePrint(board, text, colour); }
void newLine(Board& board) { consoleNewLine(board); }
void printOk(Board& board) { print(board, "OK", GREEN); }

void errorLine(Board& board, int32_t status, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<int>(status));
  newLine(board);
  print(board, text, RED);
}
void errorLine(Board& board, int32_t status) { errorLine(board, status, "ERROR(%d)"); }
void itemError(Board& board, int32_t status) { errorLine(board, status, "    ERROR(%d)"); }

// The ending of an item line that loads something the game cannot do without.
Outcome endRequiredItem(Board& board, int32_t status) {
  if (status == STATUS_OK)
    printOk(board);
  else
    itemError(board, status);
  if (!wait(board, 1)) return Outcome::QUIT;
  if (status != STATUS_OK) return Outcome::FATAL;
  newLine(board);
  return Outcome::NEXT;
}

// "Wait(1); new line; Wait(1)", the gap before each group.
bool gap(Board& board) {
  if (!wait(board, 1)) return false;
  newLine(board);
  return wait(board, 1);
}

bool heading(Board& board, const char* text) {
  print(board, text);
  newLine(board);
  return wait(board, 1);
}

Outcome displayLines(Board& board, GameData&) {
  char text[48];
  std::snprintf(text, sizeof text, "%d*%d*%d VIDEO ", board.display.width(), board.display.height(),
                board.display.depth());
  print(board, text);
  printOk(board);
  newLine(board);
  if (!wait(board, 1)) return Outcome::QUIT;
  print(board, "PIXEL RATIO IS ");
  if (board.doubled)
    print(board, "DOUBLE", YELLOW);
  else
    print(board, "SINGLE", GREEN);
  newLine(board);
  if (!wait(board, 1)) return Outcome::QUIT;
  print(board, "8*8 BASE FONT ");
  printOk(board);
  newLine(board);
  return wait(board, 80) ? Outcome::NEXT : Outcome::QUIT;
}

Outcome checkSound(Board& board, GameData&) {
  print(board, "CHECKING SOUND... ");
  if (!wait(board, 1)) return Outcome::QUIT;
  int32_t status = openSoundDevice(board.soundEffects, board.display.window());
  if (status != STATUS_OK) {
    errorLine(board, status);
    return Outcome::FATAL;
  }
  printOk(board);
  newLine(board);
  return wait(board, 1) ? Outcome::NEXT : Outcome::QUIT;
}

// Without a driver the game runs silent: initMusic forgets the handle itself.
Outcome checkMusic(Board& board, GameData&) {
  print(board, "CHECKING MUSIC... ");
  if (!wait(board, 1)) return Outcome::QUIT;
  int32_t status = initMusic(board.music, board.display.window(), board.soundEffects.device);
  if (status == STATUS_OK)
    printOk(board);
  else
    errorLine(board, status);
  newLine(board);
  return wait(board, 1) ? Outcome::NEXT : Outcome::QUIT;
}

// Joysticks found: the keyboard always takes the first slot.
int32_t joysticksFound(const Input& input) { return input.deviceCount > 1 ? input.deviceCount - 1 : 0; }

Outcome checkInputs(Board& board, GameData& data) {
  print(board, "CHECKING INPUTS... ");
  if (!wait(board, 1)) return Outcome::QUIT;
  int32_t status = openInput(board.input, board.display.window());
  if (status == STATUS_OK)
    status = loadDemoRecording(platform::findResource(DEMO_RESOURCE_NAME), data.demoSeed, board.input.playbackBuffer);
  if (status != STATUS_OK) {
    errorLine(board, status);
    return Outcome::FATAL;
  }
  printOk(board);
  newLine(board);
  if (!wait(board, 1)) return Outcome::QUIT;
  char text[16];
  const int32_t found = joysticksFound(board.input);
  std::snprintf(text, sizeof text, "%d ", static_cast<int>(found));
  print(board, text, found < 1 ? RED : GREEN);
  print(board, "INPUT DEVICES FOUND");
  newLine(board);
  selectDevice(board.input, 1);
  return gap(board) ? Outcome::NEXT : Outcome::QUIT;
}

Outcome loadLayers(Board& board, GameData&) {
  if (!heading(board, "LOADING LAYERS:")) return Outcome::QUIT;
  for (int32_t n = 0; n < LAYER_IMAGE_COUNT; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "  LAYER #%d... ", static_cast<int>(n));
    print(board, text);
    if (!wait(board, 1)) return Outcome::QUIT;
    std::snprintf(text, sizeof text, "l%02d.pxl", static_cast<int>(n));
    freeBitmap(board.layerImages[n]);
    board.layerImages[n] = nullptr;
    FileHandle file = INVALID_FILE;
    int32_t status = findEntry(board.archive, text, &file);
    if (status == STATUS_OK) status = loadImage(&board.layerImages[n], file);
    if (status == STATUS_OK) {
      Bitmap* image = board.layerImages[n];
      invertPixels(image);
      maskFromKey(image, image->pixels[0]);
    }
    Outcome outcome = endRequiredItem(board, status);
    if (outcome != Outcome::NEXT) return outcome;
  }
  return Outcome::NEXT;
}

Outcome loadFonts(Board& board, GameData&) {
  if (!gap(board) || !heading(board, "LOADING FONTS:")) return Outcome::QUIT;
  for (int32_t n = 1; n <= 7; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "  FONT #%d... ", static_cast<int>(n));
    print(board, text);
    if (!wait(board, 1)) return Outcome::QUIT;
    const FontEntry& entry = FONT_ENTRIES[n - 1];
    FileHandle file = INVALID_FILE;
    int32_t status = findEntry(board.archive, entry.name, &file);
    if (status == STATUS_OK) status = createFont(board.fonts[n], file, 256, entry.size, entry.size, FONT_GRID);
    Outcome outcome = endRequiredItem(board, status);
    if (outcome != Outcome::NEXT) return outcome;
  }
  return Outcome::NEXT;
}

Outcome allocateSpriteTables(Board& board, GameData&) {
  if (!gap(board) || !heading(board, "ALLOCATING SPRITE TABLES:")) return Outcome::QUIT;
  for (int32_t n = 1; n <= 8; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "  TABLE #%d... ", static_cast<int>(n));
    print(board, text);
    if (!wait(board, 1)) return Outcome::QUIT;
    // Layer 8 carries the many small glyphs of font 4.
    int32_t status = n < 8 ? createSpriteLayer(board.spriteLayers[n], board.gameBitmap, &board.fonts[n], 64)
                           : createSpriteLayer(board.spriteLayers[n], board.gameBitmap, &board.fonts[4], 256);
    Outcome outcome = endRequiredItem(board, status);
    if (outcome != Outcome::NEXT) return outcome;
  }
  return Outcome::NEXT;
}

// A sound that fails only stays silent.
Outcome loadSounds(Board& board, GameData&) {
  if (!gap(board) || !heading(board, "LOADING SOUNDS:")) return Outcome::QUIT;
  for (int32_t n = 0x01; n <= 0x0F; ++n) {
    if (n == 0x0D) continue;
    char text[32];
    std::snprintf(text, sizeof text, "  SOUND #%02X... ", static_cast<unsigned>(n));
    print(board, text);
    if (!wait(board, 1)) return Outcome::QUIT;
    std::snprintf(text, sizeof text, "s%02X.csf", static_cast<unsigned>(n));
    FileHandle file = INVALID_FILE;
    int32_t status = findEntry(board.archive, text, &file);
    if (status == STATUS_OK) status = loadSoundEffect(board.soundEffects, file, n);
    if (status == STATUS_OK)
      printOk(board);
    else
      itemError(board, status);
    if (!wait(board, 1)) return Outcome::QUIT;
    newLine(board);
  }
  return Outcome::NEXT;
}

// Without a song the game runs silent; startGameMusic forgets a song it could not start.
Outcome loadMusic(Board& board, GameData&) {
  if (!gap(board)) return Outcome::QUIT;
  print(board, "LOADING MUSIC... ");
  if (!wait(board, 1)) return Outcome::QUIT;
  int32_t status = loadSongFile(board.music);
  if (status == STATUS_OK) status = startGameMusic(board.music, board.musicTuning, board.musicTempo, board.musicOn != 0);
  if (status == STATUS_OK)
    printOk(board);
  else
    errorLine(board, status);
  return Outcome::NEXT;
}

Outcome loadMap(Board& board, GameData& data) {
  if (!gap(board)) return Outcome::QUIT;
  print(board, "LOADING MAP... ");
  if (!wait(board, 1)) return Outcome::QUIT;
  int32_t status = loadStageMap(data.stageMap);
  if (status != STATUS_OK) {
    errorLine(board, status);
    return Outcome::FATAL;
  }
  printOk(board);
  if (!wait(board, 1)) return Outcome::QUIT;
  newLine(board);
  return wait(board, 1) ? Outcome::NEXT : Outcome::QUIT;
}

Outcome checkBackupData(Board& board, GameData& data) {
  print(board, "CHECKING BACKUP DATA... ");
  if (!wait(board, 1)) return Outcome::QUIT;
  int32_t status = loadBackupData(data.backupData);
  if (status == STATUS_OK)
    printOk(board);
  else
    errorLine(board, status);
  newLine(board);
  if (!wait(board, 1)) return Outcome::QUIT;
  if (status != STATUS_OK) {
    // Whatever was read before the failure is thrown away with the rest.
    clearBackupData(data.backupData);
    print(board, "BACKUP DATA CLEARED.");
    if (!wait(board, 1)) return Outcome::QUIT;
    newLine(board);
  }
  return Outcome::NEXT;
}

void fatalEnding(Board& board) {
  if (!wait(board, 5)) return;
  newLine(board);
  newLine(board);
  print(board, "   *** FATAL ERROR ***", RED);
  newLine(board);
  print(board, "   UNABLE TO CONTINUE.", RED);
  newLine(board);
  if (!wait(board, 30)) return;
  newLine(board);
  print(board, "PRESS ESC TO QUIT.");
  waitForQuit(board);
}

}  // namespace

int32_t loadDemoRecording(std::span<const uint8_t> recording, uint32_t& seed,
                          uint8_t (&frames)[PLAYBACK_FRAMES]) {
  if (recording.data() == nullptr) return STATUS_NOT_FOUND;
  if (recording.size() < DEMO_RECORDING_SIZE) return STATUS_BAD_PARAMETER;
  seed = readBe32(recording.data());
  std::memcpy(frames, recording.data() + 4, PLAYBACK_FRAMES);
  return STATUS_OK;
}

void bootSequence(Board& board, GameData& data) {
  resetConsole(board);
  board.cursorBlink = 1;
  clearBitmap(board.gameBitmap, 0);
  if (!wait(board, 15)) return;

  using Step = Outcome (*)(Board&, GameData&);
  static constexpr Step ORDER[] = {displayLines, checkSound, checkMusic,           checkInputs, loadLayers,
                                   loadFonts,    allocateSpriteTables, loadSounds, loadMusic,   loadMap,
                                   checkBackupData};
  for (Step step : ORDER) {
    Outcome outcome = step(board, data);
    if (outcome == Outcome::QUIT) return;
    if (outcome == Outcome::FATAL) {
      fatalEnding(board);
      return;
    }
  }
  if (!gap(board) || !wait(board, 30)) return;
  consoleCursorOff(board);
}

}  // namespace zev
