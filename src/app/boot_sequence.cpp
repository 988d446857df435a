/*
 * Runs the start-up sequence on the boot console: it prints a line for a check or load, does the
 * work behind it, then shows OK or an error number. The steps share one signature and return an
 * Outcome; bootSequence walks them in a fixed table and stops at the first that is not NEXT. Waits
 * present frames between the lines, and a wait that sees the program quitting unwinds the whole
 * boot. Results go into Board and GameData, where later steps pick them up, so the order of the
 * steps matters. Sound, inputs, layers, fonts, sprite tables and the map must succeed; music,
 * single sound effects and backup data may fail.
 */
#include "app/boot_sequence.h"

#include "app/entry.h"

#include <cstdio>
#include <string>
#include <cstring>

#include "common/endian.h"
#include "common/error_numbers.h"
#include "common/status.h"
#include "core/board.h"
#include "core/boot_console.h"
#include "core/frame.h"
#include "files/data_folders.h"
#include "files/file_layer.h"
#include "game/game_data.h"
#include "graphics/image.h"
#include "platform/resources.h"

namespace zev {
namespace {

constexpr uint8_t WHITE = 255;
constexpr uint8_t GREEN = 70;
constexpr uint8_t YELLOW = 250;
constexpr uint8_t RED = 220;

// An archive entry and the size that loadFont passes to createFont. The table starts at font 1, so
// font n sits at index n - 1.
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

// Starts a new line first, so the error stands below the item's text and not after it. The format
// must take exactly one int; the longest used here, "    ERROR(%d)", needs at most 23 bytes with
// its terminator, which fits the 32.
void errorLine(Board& board, int32_t status, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<int>(shownStatus(status)));
  newLine(board);
  print(board, text, RED);
}
void errorLine(Board& board, int32_t status) { errorLine(board, status, "ERROR(%d)"); }
void itemError(Board& board, int32_t status) { errorLine(board, status, "    ERROR(%d)"); }

// The screen shows only the status; which folders were looked in goes to stderr.
void reportMissing(const char* name, const DataFileSearch& search) {
  std::fprintf(stderr, "zev: %s\n", notFoundText(name, search).c_str());
}

// A data file that was found but could not be used says why too, as a missing one does.
void reportUnusable(const DataFileSearch& search, int32_t status) {
  // A file that was not found has already been named by reportMissing, so only found ones are
  // reported here.
  if (search.found && status != STATUS_OK) std::fprintf(stderr, "zev: %s\n", fileFailureText(search.path, status).c_str());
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

// The unnamed GameData parameter is there to fit the Step signature, as in the other steps that do
// not need it.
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
  // Passes on the device that checkSound opened, which is why that step has to run earlier.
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
  // The demo recording is only loaded once the input is open, and both share one status: a failure
  // of either prints the same kind of error line and ends the boot.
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
  // Finding none is shown in red but does not stop the boot. A deviceCount of 3 shows a green 2; a
  // count of 1 is the keyboard alone and shows a red 0.
  const int32_t found = joysticksFound(board.input);
  std::snprintf(text, sizeof text, "%d ", static_cast<int>(found));
  print(board, text, found < 1 ? RED : GREEN);
  print(board, "INPUT DEVICES FOUND");
  newLine(board);
  selectDevice(board.input, 1);
  return gap(board) ? Outcome::NEXT : Outcome::QUIT;
}

// The archive entries of the items, by number.
const char* layerEntry(int32_t n, char (&name)[16]) {
  // Writes into the caller's buffer and returns it, so the name lives only as long as that buffer.
  // Item 7 gives "l07.pxl".
  std::snprintf(name, sizeof name, "l%02d.pxl", static_cast<int>(n));
  return name;
}
// The name is a constant from the table, so the buffer stays unused; n must be 1 to 7.
const char* fontEntry(int32_t n, char (&)[16]) { return FONT_ENTRIES[n - 1].name; }
const char* soundEntry(int32_t n, char (&name)[16]) {
  // The number is in hexadecimal, as on the screen: item 10 gives "s0A.csf".
  std::snprintf(name, sizeof name, "s%02X.csf", static_cast<unsigned>(n));
  return name;
}

// Loaders of one item from its archive entry (none for the sprite tables): the item's status.
int32_t loadLayerImage(Board& board, int32_t n, FileHandle file) {
  // The old image is freed and its pointer cleared before the load, so a load that fails early
  // cannot leave a pointer to freed memory behind.
  freeBitmap(board.layerImages[n]);
  board.layerImages[n] = nullptr;
  int32_t status = loadImage(&board.layerImages[n], file);
  if (status == STATUS_OK) {
    Bitmap* image = board.layerImages[n];
    invertPixels(image);
    // The key is the image's first pixel, read after the inversion so that it matches the pixels
    // as they now are. Swapping the two calls would build the mask from the uninverted values.
    maskFromKey(image, image->pixels[0]);
  }
  return status;
}

int32_t loadFont(Board& board, int32_t n, FileHandle file) {
  const int32_t size = FONT_ENTRIES[n - 1].size;
  return createFont(board.fonts[n], file, 256, size, size, FONT_GRID);
}

// Layer 8 carries the many small glyphs of font 4.
int32_t allocateSpriteTable(Board& board, int32_t n, FileHandle) {
  // Tables 1 to 7 take the font of their own number. There is no font 8, so the last table must
  // not index the fonts by n.
  return n < 8 ? createSpriteLayer(board.spriteLayers[n], board.gameBitmap, &board.fonts[n], 64)
               : createSpriteLayer(board.spriteLayers[n], board.gameBitmap, &board.fonts[4], 256);
}

int32_t loadSound(Board& board, int32_t n, FileHandle file) { return loadSoundEffect(board.soundEffects, file, n); }

constexpr int32_t NO_NUMBER = -1;

// A group of boot lines that each load one numbered item.
struct LoadGroup {
  bool gapBefore;       // "Wait(1); new line; Wait(1)" before the heading
  const char* heading;
  const char* label;    // the item line's format, given the item's number
  int32_t first, last;  // the numbers loaded, in order
  int32_t skipped;      // a number in between that is left out, or NO_NUMBER
  bool required;        // a failure ends the boot in the fatal ending; else the item stays empty
  const char* (*entry)(int32_t n, char (&name)[16]);  // none: nothing is read from the archive
  int32_t (*load)(Board& board, int32_t n, FileHandle file);
};

// The groups run in this order. The sprite tables are given the fonts, so the font group comes
// before them. Both ends of a range are loaded: the sounds run from 1 to 15 without 13, which
// makes 14 items.
constexpr LoadGroup LOAD_GROUPS[] = {
    {false, "LOADING LAYERS:", "  LAYER #%d... ", 0, LAYER_IMAGE_COUNT - 1, NO_NUMBER, true, layerEntry,
     loadLayerImage},
    {true, "LOADING FONTS:", "  FONT #%d... ", 1, 7, NO_NUMBER, true, fontEntry, loadFont},
    {true, "ALLOCATING SPRITE TABLES:", "  TABLE #%d... ", 1, 8, NO_NUMBER, true, nullptr, allocateSpriteTable},
    // A sound that fails only stays silent.
    {true, "LOADING SOUNDS:", "  SOUND #%02X... ", 0x01, 0x0F, 0x0D, false, soundEntry, loadSound},
};

// An entry that cannot be found gives its status without calling the loader. A group without an
// entry function hands its loader INVALID_FILE, which that loader must ignore.
int32_t loadItem(Board& board, const LoadGroup& group, int32_t n) {
  FileHandle file = INVALID_FILE;
  if (group.entry) {
    char name[16];
    if (int32_t status = findEntry(board.archive, group.entry(n, name), &file); status != STATUS_OK) return status;
  }
  return group.load(board, n, file);
}

Outcome loadGroup(Board& board, const LoadGroup& group) {
  if (group.gapBefore && !gap(board)) return Outcome::QUIT;
  if (!heading(board, group.heading)) return Outcome::QUIT;
  for (int32_t n = group.first; n <= group.last; ++n) {
    if (n == group.skipped) continue;
    char text[32];
    // The label is a format string from the table, so it needs exactly one integer conversion.
    // Sound 10 prints "  SOUND #0A... ".
    std::snprintf(text, sizeof text, group.label, static_cast<unsigned>(n));
    print(board, text);
    if (!wait(board, 1)) return Outcome::QUIT;
    const int32_t status = loadItem(board, group, n);
    if (status == STATUS_OK)
      printOk(board);
    else
      itemError(board, status);
    if (!wait(board, 1)) return Outcome::QUIT;
    // Comes after the wait, so the error has been presented before the boot turns to the fatal
    // ending. For a group that is not required the loop simply goes on to the next number.
    if (status != STATUS_OK && group.required) return Outcome::FATAL;
    newLine(board);
  }
  return Outcome::NEXT;
}

Outcome loadGroups(Board& board, GameData&) {
  for (const LoadGroup& group : LOAD_GROUPS) {
    const Outcome outcome = loadGroup(board, group);
    if (outcome != Outcome::NEXT) return outcome;
  }
  return Outcome::NEXT;
}

// Without a song the game runs silent; startGameMusic forgets a song it could not start.
Outcome loadMusic(Board& board, GameData&) {
  if (!gap(board)) return Outcome::QUIT;
  print(board, "LOADING MUSIC... ");
  if (!wait(board, 1)) return Outcome::QUIT;
  const DataFileSearch song = findDataFile(SONG_FILE_NAME);
  if (!song.found) reportMissing(SONG_FILE_NAME, song);
  // Tried even when the search found nothing, so that the load's own status is what the screen
  // shows.
  int32_t status = loadSongFile(board.music, song.path.c_str());
  reportUnusable(song, status);
  // Runs after reportUnusable, so a failure to start the music is not blamed on the song file.
  if (status == STATUS_OK) status = startGameMusic(board.music, board.musicTuning, board.musicTempo, board.musicOn != 0);
  if (status == STATUS_OK)
    printOk(board);
  else
    errorLine(board, status);
  // A failure also returns NEXT. The line is left open here; the gap at the start of loadMap ends
  // it.
  return Outcome::NEXT;
}

Outcome loadMap(Board& board, GameData& data) {
  if (!gap(board)) return Outcome::QUIT;
  print(board, "LOADING MAP... ");
  if (!wait(board, 1)) return Outcome::QUIT;
  const DataFileSearch map = findDataFile(STAGE_MAP_FILE);
  if (!map.found) reportMissing(STAGE_MAP_FILE, map);
  int32_t status = loadStageMap(data.stageMap, map.path.c_str());
  reportUnusable(map, status);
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
  std::string message;
  int32_t status = loadBackupData(data.backupData, &message);
  // Kept because the data is cleared below on a failure and would no longer tell that the load
  // went wrong.
  data.backupLoadStatus = status;
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  if (status == STATUS_OK)
    printOk(board);
  else
    errorLine(board, status);
  newLine(board);
  if (!wait(board, 1)) return Outcome::QUIT;
  if (status != STATUS_OK) {
    // Whatever was read before the failure is thrown away with the rest.
    clearBackupData(data.backupData);
    for (const char* note : backupLoadNotes(status)) {
      print(board, note);
      if (!wait(board, 1)) return Outcome::QUIT;
      newLine(board);
    }
  }
  return Outcome::NEXT;
}

void fatalEnding(Board& board) {
  if (!wait(board, 5)) return;
  // A failed step leaves the cursor at the end of its error line, so two new lines put one blank
  // line before the message.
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

// Splits a recording into its seed, the first four bytes in big-endian order, and the
// PLAYBACK_FRAMES bytes after it. Bytes 00 00 01 02 give the seed 258. On a failure neither output
// is touched; bytes beyond those used are ignored.
int32_t loadDemoRecording(std::span<const uint8_t> recording, uint32_t& seed,
                          uint8_t (&frames)[PLAYBACK_FRAMES]) {
  // A null pointer means the resource was not found, and is told apart from one that is there but
  // too short.
  if (recording.data() == nullptr) return STATUS_NOT_FOUND;
  if (recording.size() < DEMO_RECORDING_SIZE) return STATUS_BAD_PARAMETER;
  seed = readBe32(recording.data());
  std::memcpy(frames, recording.data() + 4, PLAYBACK_FRAMES);
  return STATUS_OK;
}

// Returns nothing: a fatal failure is passed on through board.exitCode, while quitting during the
// boot leaves that field as it was.
void bootSequence(Board& board, GameData& data) {
  resetConsole(board);
  board.cursorBlink = 1;
  clearBitmap(board.gameBitmap, 0);
  if (!wait(board, 15)) return;

  using Step = Outcome (*)(Board&, GameData&);
  // checkSound comes before checkMusic, which needs its device, and checkMusic before loadMusic,
  // which loads into the music it set up.
  static constexpr Step ORDER[] = {displayLines, checkSound, checkMusic, checkInputs,
                                   loadGroups,   loadMusic,  loadMap,    checkBackupData};
  for (Step step : ORDER) {
    Outcome outcome = step(board, data);
    if (outcome == Outcome::QUIT) return;
    if (outcome == Outcome::FATAL) {
      fatalEnding(board);
      // Set however fatalEnding returns, so quitting during its waits still counts as a failed
      // start.
      board.exitCode = EXIT_STARTUP_FAILED;
      return;
    }
  }
  if (!gap(board) || !wait(board, 30)) return;
  consoleCursorOff(board);
}

}  // namespace zev
