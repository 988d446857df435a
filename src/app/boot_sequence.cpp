#include "app/boot_sequence.h"

#include <cstdio>
#include <cstring>

#include "common/endian.h"
#include "common/status.h"
#include "core/boot_console.h"
#include "core/frame.h"
#include "core/globals.h"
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
bool wait(int32_t n) { return presentFrames(n) != QUIT_STATUS; }

void print(const char* text, uint8_t colour = WHITE) { consolePrint(bootConsole, text, colour); }
void newLine() { consoleNewLine(bootConsole); }
void printOk() { print("OK", GREEN); }

void errorLine(int32_t status, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<int>(status));
  newLine();
  print(text, RED);
}
void errorLine(int32_t status) { errorLine(status, "ERROR(%d)"); }
void itemError(int32_t status) { errorLine(status, "    ERROR(%d)"); }

// The ending of an item line that loads something the game cannot do without.
Outcome endRequiredItem(int32_t status) {
  if (status == STATUS_OK)
    printOk();
  else
    itemError(status);
  if (!wait(1)) return Outcome::QUIT;
  if (status != STATUS_OK) return Outcome::FATAL;
  newLine();
  return Outcome::NEXT;
}

// "Wait(1); new line; Wait(1)", the gap before each group.
bool gap() {
  if (!wait(1)) return false;
  newLine();
  return wait(1);
}

bool heading(const char* text) {
  print(text);
  newLine();
  return wait(1);
}

Outcome displayLines() {
  char text[48];
  std::snprintf(text, sizeof text, "%d*%d*%d VIDEO ", gameDisplay.width(), gameDisplay.height(),
                gameDisplay.depth());
  print(text);
  printOk();
  newLine();
  if (!wait(1)) return Outcome::QUIT;
  print("PIXEL RATIO IS ");
  if (doubled)
    print("DOUBLE", YELLOW);
  else
    print("SINGLE", GREEN);
  newLine();
  if (!wait(1)) return Outcome::QUIT;
  print("8*8 BASE FONT ");
  printOk();
  newLine();
  return wait(80) ? Outcome::NEXT : Outcome::QUIT;
}

Outcome checkSound() {
  print("CHECKING SOUND... ");
  if (!wait(1)) return Outcome::QUIT;
  int32_t status = openSoundDevice(gameSoundEffects, gameDisplay.window());
  if (status != STATUS_OK) {
    errorLine(status);
    return Outcome::FATAL;
  }
  printOk();
  newLine();
  return wait(1) ? Outcome::NEXT : Outcome::QUIT;
}

// Without a driver the game runs silent: initMusic forgets the handle itself.
Outcome checkMusic() {
  print("CHECKING MUSIC... ");
  if (!wait(1)) return Outcome::QUIT;
  int32_t status = initMusic(gameMusic, gameDisplay.window(), gameSoundEffects.device);
  if (status == STATUS_OK)
    printOk();
  else
    errorLine(status);
  newLine();
  return wait(1) ? Outcome::NEXT : Outcome::QUIT;
}

// Joysticks found: the keyboard always takes the first slot.
int32_t joysticksFound() { return gameInput.deviceCount > 1 ? gameInput.deviceCount - 1 : 0; }

Outcome checkInputs() {
  print("CHECKING INPUTS... ");
  if (!wait(1)) return Outcome::QUIT;
  int32_t status = openInput(gameInput, gameDisplay.window());
  if (status == STATUS_OK)
    status = loadDemoRecording(platform::findResource(DEMO_RESOURCE_NAME), demoSeed, gameInput.playbackBuffer);
  if (status != STATUS_OK) {
    errorLine(status);
    return Outcome::FATAL;
  }
  printOk();
  newLine();
  if (!wait(1)) return Outcome::QUIT;
  char text[16];
  const int32_t found = joysticksFound();
  std::snprintf(text, sizeof text, "%d ", static_cast<int>(found));
  print(text, found < 1 ? RED : GREEN);
  print("INPUT DEVICES FOUND");
  newLine();
  selectDevice(gameInput, 1);
  return gap() ? Outcome::NEXT : Outcome::QUIT;
}

Outcome loadLayers() {
  if (!heading("LOADING LAYERS:")) return Outcome::QUIT;
  for (int32_t n = 0; n < LAYER_IMAGE_COUNT; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "  LAYER #%d... ", static_cast<int>(n));
    print(text);
    if (!wait(1)) return Outcome::QUIT;
    std::snprintf(text, sizeof text, "l%02d.pxl", static_cast<int>(n));
    freeBitmap(layerImages[n]);
    layerImages[n] = nullptr;
    FileHandle file = INVALID_FILE;
    int32_t status = findEntry(gameArchive, text, &file);
    if (status == STATUS_OK) status = loadImage(&layerImages[n], file);
    if (status == STATUS_OK) {
      Bitmap* image = layerImages[n];
      invertPixels(image);
      maskFromKey(image, image->pixels[0]);
    }
    Outcome outcome = endRequiredItem(status);
    if (outcome != Outcome::NEXT) return outcome;
  }
  return Outcome::NEXT;
}

Outcome loadFonts() {
  if (!gap() || !heading("LOADING FONTS:")) return Outcome::QUIT;
  for (int32_t n = 1; n <= 7; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "  FONT #%d... ", static_cast<int>(n));
    print(text);
    if (!wait(1)) return Outcome::QUIT;
    const FontEntry& entry = FONT_ENTRIES[n - 1];
    FileHandle file = INVALID_FILE;
    int32_t status = findEntry(gameArchive, entry.name, &file);
    if (status == STATUS_OK) status = createFont(fonts[n], file, 256, entry.size, entry.size, FONT_GRID);
    Outcome outcome = endRequiredItem(status);
    if (outcome != Outcome::NEXT) return outcome;
  }
  return Outcome::NEXT;
}

Outcome allocateSpriteTables() {
  if (!gap() || !heading("ALLOCATING SPRITE TABLES:")) return Outcome::QUIT;
  for (int32_t n = 1; n <= 8; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "  TABLE #%d... ", static_cast<int>(n));
    print(text);
    if (!wait(1)) return Outcome::QUIT;
    // Layer 8 carries the many small glyphs of font 4.
    int32_t status = n < 8 ? createSpriteLayer(spriteLayers[n], gameBitmap, &fonts[n], 64)
                           : createSpriteLayer(spriteLayers[n], gameBitmap, &fonts[4], 256);
    Outcome outcome = endRequiredItem(status);
    if (outcome != Outcome::NEXT) return outcome;
  }
  return Outcome::NEXT;
}

// A sound that fails only stays silent.
Outcome loadSounds() {
  if (!gap() || !heading("LOADING SOUNDS:")) return Outcome::QUIT;
  for (int32_t n = 0x01; n <= 0x0F; ++n) {
    if (n == 0x0D) continue;
    char text[32];
    std::snprintf(text, sizeof text, "  SOUND #%02X... ", static_cast<unsigned>(n));
    print(text);
    if (!wait(1)) return Outcome::QUIT;
    std::snprintf(text, sizeof text, "s%02X.csf", static_cast<unsigned>(n));
    FileHandle file = INVALID_FILE;
    int32_t status = findEntry(gameArchive, text, &file);
    if (status == STATUS_OK) status = loadSoundEffect(gameSoundEffects, file, n);
    if (status == STATUS_OK)
      printOk();
    else
      itemError(status);
    if (!wait(1)) return Outcome::QUIT;
    newLine();
  }
  return Outcome::NEXT;
}

// Without a song the game runs silent; startGameMusic forgets a song it could not start.
Outcome loadMusic() {
  if (!gap()) return Outcome::QUIT;
  print("LOADING MUSIC... ");
  if (!wait(1)) return Outcome::QUIT;
  int32_t status = loadSongFile(gameMusic);
  if (status == STATUS_OK) status = startGameMusic(gameMusic, musicTuning, musicTempo, musicOn != 0);
  if (status == STATUS_OK)
    printOk();
  else
    errorLine(status);
  return Outcome::NEXT;
}

Outcome loadMap() {
  if (!gap()) return Outcome::QUIT;
  print("LOADING MAP... ");
  if (!wait(1)) return Outcome::QUIT;
  int32_t status = loadStageMap(stageMap);
  if (status != STATUS_OK) {
    errorLine(status);
    return Outcome::FATAL;
  }
  printOk();
  if (!wait(1)) return Outcome::QUIT;
  newLine();
  return wait(1) ? Outcome::NEXT : Outcome::QUIT;
}

Outcome checkBackupData() {
  print("CHECKING BACKUP DATA... ");
  if (!wait(1)) return Outcome::QUIT;
  int32_t status = loadBackupData(backupData);
  if (status == STATUS_OK)
    printOk();
  else
    errorLine(status);
  newLine();
  if (!wait(1)) return Outcome::QUIT;
  if (status != STATUS_OK) {
    // Whatever was read before the failure is thrown away with the rest.
    clearBackupData(backupData);
    print("BACKUP DATA CLEARED.");
    if (!wait(1)) return Outcome::QUIT;
    newLine();
  }
  return Outcome::NEXT;
}

void fatalEnding() {
  if (!wait(5)) return;
  newLine();
  newLine();
  print("   *** FATAL ERROR ***", RED);
  newLine();
  print("   UNABLE TO CONTINUE.", RED);
  newLine();
  if (!wait(30)) return;
  newLine();
  print("PRESS ESC TO QUIT.");
  waitForQuit();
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

void bootSequence() {
  resetConsole(bootConsole);
  cursorBlink = 1;
  clearBitmap(gameBitmap, 0);
  if (!wait(15)) return;

  using Step = Outcome (*)();
  static constexpr Step ORDER[] = {displayLines, checkSound, checkMusic,           checkInputs, loadLayers,
                                   loadFonts,    allocateSpriteTables, loadSounds, loadMusic,   loadMap,
                                   checkBackupData};
  for (Step step : ORDER) {
    Outcome outcome = step();
    if (outcome == Outcome::QUIT) return;
    if (outcome == Outcome::FATAL) {
      fatalEnding();
      return;
    }
  }
  if (!gap() || !wait(30)) return;
  consoleCursorOff(bootConsole);
}

}  // namespace zev
