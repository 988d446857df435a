// The arcade board from outside: zevheadless runs the real program, and the tests read the
// screens it shows (text off the captured frames) and listen to the sound it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "files/settings.h"
#include "integration/run_program.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "png/png_io.h"

namespace zev {
namespace {

// The shapes are read from the font sheet in the source tree on the first call and shared by all
// later ones. The lambda returns a value, so a read error can only be an EXPECT, and it is
// reported in the test that made the first call.
const test::GlyphShapes& baseFontShapes() {
  static const test::GlyphShapes shapes = [] {
    png::IndexedImage sheet;
    std::string error = png::readIndexed(std::string(ZEV_SOURCE_DIR) + "/content/fonts/chartable.png", sheet);
    EXPECT_EQ(error, "");
    return test::shapesFromSheet(sheet.pixels, sheet.width);
  }();
  return shapes;
}

// A captured screen with the game picture at its origin, single or doubled.
struct Picture {
  png::IndexedImage image;
  int originX = 0, originY = 0, scale = 1;

  // The returned function keeps a pointer to this Picture, so it must not outlive it.
  test::PixelAt pixels() const {
    return [this](int x, int y) -> uint8_t {
      // Maps a game pixel to the top-left screen pixel of its block: doubled from origin 176, x =
      // 10 is read at 176 + 2 * 10 = 196.
      const int sx = originX + scale * x, sy = originY + scale * y;
      // Everything outside the 224 by 288 game picture, or beyond the capture, reads as 0, so text
      // at an edge can be read without a bounds check by the caller.
      if (x < 0 || y < 0 || x >= 224 || y >= 288 || sx >= image.width || sy >= image.height) return 0;
      return image.pixels[static_cast<std::size_t>(sy) * image.width + sx];
    };
  }
  std::string row(int r) const { return test::readRow(baseFontShapes(), pixels(), r); }
  std::string textAt(int x, int y, int cells) const { return test::readTextAt(baseFontShapes(), pixels(), x, y, cells); }
  std::vector<std::string> rows() const { return test::readRows(baseFontShapes(), pixels()); }
  // The rows without the boot console's blinking cursor, which the screen shows on some frames.
  std::vector<std::string> text() const {
    std::vector<std::string> out = rows();
    for (std::string& r : out) {
      // The cursor goes first and the blanks after it, since the cursor may stand behind spaces:
      // "OK  _" becomes "OK".
      if (r.ends_with("_")) r.pop_back();
      while (!r.empty() && r.back() == ' ') r.pop_back();
    }
    return out;
  }
};

struct Mode {
  uint16_t width, height;
  int originX, originY, scale;
  const char* ratio;
};
// The origins centre the game picture. Doubled it is 448 by 576, leaving (800 - 448) / 2 = 176 and
// (600 - 576) / 2 = 12; single in 640 by 480 it leaves 208 and 96.
constexpr Mode MODE_800 = {800, 600, 176, 12, 2, "DOUBLE"};
constexpr Mode MODE_640 = {640, 480, 208, 96, 1, "SINGLE"};

// One installation of the program in its own temporary directory. The appdata folder lives as long
// as the object, so a second run() sees the backup data of the first, as a next start would.
class BoardRun {
 public:
  explicit BoardRun(const Mode& mode) : mode_(mode) {
    // saveSettings writes into this folder, so it has to exist beforehand.
    std::filesystem::create_directories(dir_.file("appdata/vaskel"));
    std::filesystem::create_directories(dir_.file("snaps"));
    Settings s = defaultSettings();
    s.displayWidth = mode.width;
    s.displayHeight = mode.height;
    EXPECT_EQ(saveSettings(dir_.file("appdata/vaskel/zev.ini"), s), 0);
  }
  const test::TempDir& dir() const { return dir_; }
  std::string backupFile() const { return dir_.file("appdata/vaskel/zev.ee"); }

  // Runs the program for `frames` frames (then Escape), snapping every `every` frames.
  test::RunResult run(long frames, long every, std::vector<std::string> extra = {},
                      const std::string& folder = ZEV_BINARY_DIR) {
    // Old snapshots are removed so that find() cannot match a frame of an earlier run; appdata is
    // left alone.
    std::filesystem::remove_all(dir_.file("snaps"));
    std::filesystem::create_directories(dir_.file("snaps"));
    std::vector<std::string> args = {"--frames", std::to_string(frames)};
    // A run of 1100 frames with every = 10 asks for 110 pictures, at frames 10, 20 and so on up to
    // 1100.
    for (long f = every; f <= frames; f += every) {
      args.push_back("--snap");
      args.push_back(std::to_string(f) + ":" + snapPath(f));
    }
    args.insert(args.end(), extra.begin(), extra.end());
    // find() walks the same frame numbers later, so it needs the values of the latest run.
    every_ = every;
    frames_ = frames;
    // The folder's data files alone, never those beside the program.
    return test::runProgram(ZEVHEADLESS, args, {"APPDATA=" + dir_.file("appdata"), "ZEV_DATA_DIR=" + folder}, folder);
  }
  std::string snapPath(long frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "f%05ld.png", frame);
    return dir_.file(std::string("snaps/") + name);
  }
  // A run may end before its last requested frame, so a picture that was asked for need not exist.
  bool snapped(long frame) const { return std::filesystem::exists(snapPath(frame)); }
  Picture picture(long frame) const {
    Picture p;
    p.originX = mode_.originX;
    p.originY = mode_.originY;
    p.scale = mode_.scale;
    EXPECT_EQ(png::readIndexed(snapPath(frame), p.image), "") << frame;
    return p;
  }
  // The first snapped frame at or after `from` that satisfies the test, or -1.
  long find(const std::function<bool(const Picture&)>& test, long from = 0) const {
    // Returns the frame number of the first match. Frames start at every_, so a result above 0
    // means found and -1 fails the callers' greater-than checks.
    for (long f = every_; f <= frames_; f += every_) {
      if (f < from || !snapped(f)) continue;
      if (test(picture(f))) return f;
    }
    return -1;
  }

 private:
  Mode mode_;
  test::TempDir dir_;
  long every_ = 1, frames_ = 0;
};

TEST(Board, FromPowerOnToTheServiceMenuAndTheNextStart) {
  // The whole sequence runs in both display modes, since the boot screen names the mode and the
  // pictures are read at another origin and scale.
  for (const Mode& mode : {MODE_800, MODE_640}) {
    SCOPED_TRACE(mode.width);
    BoardRun board(mode);
    // First start: no backup data yet. From the game's title, buttons 2 and 3 open the menu.
    const std::string keys = "900-910 hold C\n900-910 hold V\n";
    test::writeBytes(board.dir().file("to-menu.keys"), std::vector<uint8_t>(keys.begin(), keys.end()));
    test::RunResult r = board.run(1100, 10, {"--keys", board.dir().file("to-menu.keys")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string video = std::to_string(mode.width) + "*" + std::to_string(mode.height) + "*8 VIDEO OK";
    long first = board.find([&](const Picture& p) { return p.row(0) == video && p.row(1) == std::string("PIXEL RATIO IS ") + mode.ratio; });
    long cleared = board.find([](const Picture& p) {
      return p.row(31) == "CHECKING BACKUP DATA..." && p.row(32) == "ERROR(2)" && p.row(33) == "BACKUP DATA CLEARED.";
    });
    long sync = board.find([](const Picture& p) { return p.row(0) == "SYNC = 3 (VBL END)"; });
    long card = board.find([](const Picture& p) { return p.textAt(0, 96, 28) == "         VBL END SYNC (3)"; });
    long menu = board.find([](const Picture& p) { return p.row(2) == "  MENU MODE"; });
    // Each screen was searched from the start of the run, so this chain checks the order of their
    // first appearances. A screen that never came is -1 and fails its own comparison.
    EXPECT_GT(first, 0);
    EXPECT_GT(cleared, first);
    EXPECT_GT(sync, cleared);
    EXPECT_GT(card, sync);
    EXPECT_GT(menu, card);
    // The loop ran, so the cleared data was saved; zevdata reads it back.
    ASSERT_TRUE(std::filesystem::exists(board.backupFile()));
    EXPECT_EQ(std::filesystem::file_size(board.backupFile()), 704u);
    test::RunResult dump = test::runProgram(ZEVDATA, {"backup", "dump", board.backupFile()});
    EXPECT_EQ(dump.exitCode, 0) << dump.output;

    // Next start: the saved data passes its check.
    r = board.run(400, 10);
    // The same BoardRun is used again without keys, so this start finds the backup file written by
    // the first one.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    long ok = board.find([](const Picture& p) { return p.row(32) == "LOADING MAP... OK" && p.row(33) == "CHECKING BACKUP DATA... OK"; });
    EXPECT_GT(ok, 0);
  }
}

// The samples of a 16-bit PCM WAV file.
std::vector<int16_t> wavSamples(const std::string& path) {
  std::vector<uint8_t> bytes = test::readBytes(path);
  std::vector<int16_t> samples;
  // Walks the chunks after the 12-byte file header. Each has a four-byte name and a little-endian
  // size; without a "data" chunk the result is empty.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    // The top byte is widened to unsigned before the shift, as shifting it by 24 in an int could
    // reach the sign bit.
    const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | static_cast<uint32_t>(bytes[at + 7]) << 24;
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // Stops at the end of the chunk or of the file, whichever comes first, so a size larger than
      // the file reads nothing beyond it.
      for (std::size_t i = at + 8; i + 1 < bytes.size() && i + 1 < at + 8 + size; i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
      break;
    }
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return samples;
}

TEST(Board, TheSongPlaysFromTheBootAndWithoutItTheGameIsSilent) {
  // The boot pattern holds a single note and jumps back to itself, so the tune goes on for as long
  // as it is played. The silence pattern has no notes.
  const char* song =
      "sample lead pulse duty=25 note=a4 amp=35%\n"
      "instrument lead sample=lead\n"
      "pattern boot\n"
      "  ctl: {speed 6} {tempo 125} {songvol 100%} r1 {goto boot}\n"
      "  0:   @lead o5 v12 c1\n"
      "end\n"
      "pattern silence\n"
      "  ctl: {speed 6} {tempo 125} {songvol 100%} r%6 {goto silence}\n"
      "end\n"
      "order\n"
      "  boot: boot\n"
      "  silence: silence\n"
      "  tune: boot\n"
      "end\n"
      "tune 0 silence\n"
      "tune 1-13 tune\n";
  for (bool withSong : {true, false}) {
    SCOPED_TRACE(withSong ? "with a song" : "without a song");
    BoardRun board(MODE_640);
    const test::TempDir& dir = board.dir();
    // The program gets its own data folder, so the presence of zev.ixm is the only difference
    // between the two passes.
    std::filesystem::create_directories(dir.file("game"));
    for (const char* name : {"zev.dat", "zev.map"})
      std::filesystem::copy_file(std::filesystem::path(ZEV_BINARY_DIR) / name, dir.file(std::string("game/") + name));
    if (withSong) {
      test::writeBytes(dir.file("tiny.mml"), std::vector<uint8_t>(song, song + std::strlen(song)));
      // The song goes through the real compiler, so this test also covers the format that passes
      // between the two programs.
      test::RunResult compiled = test::runProgram(ZEVDATA, {"song", "compile", dir.file("tiny.mml"), dir.file("game/zev.ixm")});
      ASSERT_EQ(compiled.exitCode, 0) << compiled.output;
    }
    const long frames = 420;
    test::RunResult r = board.run(frames, 10, {"--wav", dir.file("out.wav")}, dir.file("game"));
    // A missing song is reported on the screen but is not fatal: the run still ends with 0.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    long line = board.find([&](const Picture& p) {
      // Stops at row 34 because the following row is read as well, and the 288-pixel picture has
      // 36 rows of 8.
      for (int row = 0; row < 35; ++row)
        if (p.row(row).starts_with("LOADING MUSIC...")) {
          return withSong ? p.row(row) == "LOADING MUSIC... OK" && p.row(row + 1) == "LOADING MAP... OK"
                          : p.row(row) == "LOADING MUSIC..." && p.row(row + 1) == "ERROR(2)";
        }
      return false;
    });
    EXPECT_GT(line, 0);
    // Two samples make one stereo frame. With 735 of these for each of the 420 picture frames,
    // about 308700 are expected, give or take two chunks.
    std::vector<int16_t> samples = wavSamples(dir.file("out.wav"));
    // The stream covers the whole run, in whole chunks of 1024 frames.
    EXPECT_NEAR(static_cast<double>(samples.size()) / 2, frames * 735.0, 2048.0);
    int peak = 0;
    // Widened to int before abs, so that -32768 has a positive counterpart.
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    if (withSong)
      EXPECT_GT(peak, 1000);
    else
      EXPECT_EQ(peak, 0);
  }
}

TEST(Board, TheFatalEndingWaitsForEscapeAndSavesNothing) {
  BoardRun board(MODE_640);
  const test::TempDir& dir = board.dir();
  std::filesystem::create_directories(dir.file("game"));
  // Only zev.dat is copied. The missing map is what stops the program, unlike the missing song,
  // which it survives.
  std::filesystem::copy_file(std::filesystem::path(ZEV_BINARY_DIR) / "zev.dat", dir.file("game/zev.dat"));
  test::RunResult r = board.run(700, 10, {}, dir.file("game"));
  EXPECT_EQ(r.exitCode, 1) << r.output;  // a failure, though the player ended it with Escape
  long fatal = board.find([](const Picture& p) {
    std::vector<std::string> rows = p.text();
    auto it = std::find(rows.begin(), rows.end(), "   *** FATAL ERROR ***");
    // The checks below reach three rows up and three rows down from the match, so both must exist
    // before the iterator is indexed.
    if (it == rows.end() || it - rows.begin() < 3 || rows.end() - it < 4) return false;
    return it[-2] == "ERROR(2)" && it[-3] == "LOADING MAP..." && it[1] == "   UNABLE TO CONTINUE." &&
           it[3] == "PRESS ESC TO QUIT.";
  });
  // Fatal, because the frame number is used to open a picture next.
  ASSERT_GT(fatal, 0);
  // Still there until the Escape at the end of the run.
  EXPECT_EQ(board.picture(690).text(), board.picture(fatal + 40).text());
  // An ending by fatal error must not leave a backup file that the next start would load.
  EXPECT_FALSE(std::filesystem::exists(board.backupFile()));
}

TEST(Board, EscapeDuringThePauseAfterTheBaseFontEndsAtOnce) {
  BoardRun board(MODE_640);
  test::writeBytes(board.dir().file("keys.txt"), {'4', '0', ' ', 'p', 'r', 'e', 's', 's', ' ', 'E', 'S', 'C', '\n'});
  // Every frame is snapped, so the last existing picture shows exactly when the program stopped.
  test::RunResult r = board.run(100, 1, {"--keys", board.dir().file("keys.txt")});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  long last = 0;
  for (long f = 1; f <= 100; ++f)
    if (board.snapped(f)) last = f;
  // Escape comes at frame 40, and the program may take up to four more frames to end.
  EXPECT_GE(last, 40);
  EXPECT_LE(last, 44);
  std::vector<std::string> rows = board.picture(last).text();
  EXPECT_EQ(rows[2], "8*8 BASE FONT OK");
  // An empty row after the font message shows that the boot did not go on to its next step.
  EXPECT_EQ(rows[3], "");
  EXPECT_FALSE(std::filesystem::exists(board.backupFile()));
}

TEST(HeadlessTool, AudioOptionsAreChecked) {
  test::TempDir dir;
  // A chunk size of 0 or 65537, trailing letters, a missing value and a path that cannot be
  // created must each end with exit code 2. The last case is valid and writes the file examined
  // below.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"--audio-chunk", "0"}, 2},
      {{"--audio-chunk", "65537"}, 2},
      {{"--audio-chunk", "12x"}, 2},
      {{"--wav"}, 2},
      {{"--wav", dir.file("no/such/folder/out.wav")}, 2},
      {{"--audio-chunk", "256", "--wav", dir.file("ok.wav")}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--frames", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::RunResult r = test::runProgram(ZEVHEADLESS, args, {"APPDATA=" + dir.path().string()}, ZEV_BINARY_DIR);
    EXPECT_EQ(r.exitCode, c.exitCode) << ::testing::PrintToString(c.args) << r.output;
  }
  // Five frames and the frames to the quit, in chunks of 256.
  std::vector<int16_t> samples = wavSamples(dir.file("ok.wav"));
  // An empty list would pass the remainder check, since 0 % 512 is 0, so it is ruled out first.
  ASSERT_FALSE(samples.empty());
  // A chunk of 256 stereo frames is 512 samples, and the file must hold whole chunks only.
  EXPECT_EQ(samples.size() % (256 * 2), 0u);
}

}  // namespace
}  // namespace zev
