// zevheadless: the whole game on the headless platform. Scripted input, virtual clock, frames
// written as PNG files. See docs/headless.md for the options and the script format.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/entry.h"
#include "app/rules_identity.h"
#include "build_info.h"
#include "common/status.h"
#include "core/board.h"
#include "files/file_layer.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/replay.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_audio.h"
#include "tools/headless/input_script.h"
#include "tools/headless/pictures.h"
#include "tools/headless/pilot.h"
#include "tools/headless/pilot_log.h"
#include "tools/headless/snapshots.h"
#include "tools/headless/trace.h"
#include "tools/headless/verify.h"

namespace {

// Filled by parse and then read by main and onPump. A negative frames means no frame limit, in
// which case a finished replay or the pilot's last game ends the run. clockSet and demoSeedSet
// exist because 0 is itself a valid clock and a valid seed.
struct Options {
  long frames = -1;
  std::string screenPng;
  std::string bitmapPng;
  // A multimap, so one frame can be written to several files.
  std::multimap<long, std::string> snaps;
  std::string keysPath;
  int joysticks = 0;
  std::string wavPath;
  long audioChunk = 0;  // 0: the backend's default
  long rssEvery = 0;    // frames between memory samples on stderr; 0: none
  bool help = false;
  bool version = false;
  bool clockSet = false;
  long long clock = 0;
  std::string tracePath;
  bool traceHash = false;
  std::string recordPath;
  std::string replayPath;
  std::string keepReplaysPath;
  zev::headless::SnapshotTaker snapshots;
  std::string fromSnapshotPath;
  bool verify = false;
  zev::headless::VerifyOptions verifyOptions;
  bool pilot = false;
  uint32_t pilotSeed = 1;
  long pilotGames = 1;
  bool pilotSpecial = false;
  bool pilotHidden = false;
  zev::PilotOptions pilotOptions;
  std::string pilotLogPath;
  std::string recordDemoPath;
  bool demoSeedSet = false;
  uint32_t demoSeed = 0;
};

constexpr const char* USAGE =
    "usage: zevheadless [OPTION]...\n"
    "The whole game on a virtual platform: no window, no sound card, a virtual clock.\n"
    "It finds zev.dat, zev.ixm and zev.map as the game does (the working folder first).\n"
    "\n"
    "  --frames N          after the N-th presented frame, press Escape (the game then quits)\n"
    "  --screen-png FILE   at the end, what the monitor showed last (8-bit indexed PNG)\n"
    "  --bitmap-png FILE   at the end, the 224 x 288 game bitmap without the sprites\n"
    "  --snap N:FILE       the screen right after the N-th presented frame (repeatable)\n"
    "  --keys SCRIPT       scripted keyboard and joystick input (see zevheadless(1))\n"
    "  --joysticks N       N joysticks attached from the start\n"
    "  --wav FILE          the mixed sound of the whole run, 16-bit stereo 44100 Hz\n"
    "  --audio-chunk N     frames per mixed sound chunk, 1 to 65536 (default 1024)\n"
    "  --clock SECONDS     the wall clock at the start, in seconds since 1970\n"
    "                      (default 1049155200, 2003-04-01)\n"
    "  --trace FILE        one JSON line per presented frame: the screen, the game's state,\n"
    "                      the generator and a hash of the game bitmap\n"
    "  --trace-hash        at the end, a hash of the whole trace on stdout (\"trace HEX\")\n"
    "  --record FILE       record the run (input, clock, the sound's answers) as a replay\n"
    "  --replay FILE       play a replay back; when it ends, live (scripted) input goes on,\n"
    "                      or without --frames the run ends there\n"
    "  --snapshot-every N  with --replay, every N frames a snapshot of the game being played,\n"
    "                      from which the replay can be played on: snapshot-FRAME.zsn\n"
    "  --snapshots DIR     the folder of the snapshots (default: the working folder)\n"
    "  --from-snapshot FILE\n"
    "                      play the --replay on from a snapshot taken of it; the trace begins\n"
    "                      with the frame after the snapshot\n"
    "  --keep-replays DIR  keep a replay of every credit played, as the game keeps them in\n"
    "                      its replays folder: every ranked one and the newest 20 others\n"
    "  --verify FILE       play a replay again as fast as it goes, locked in, and print one JSON\n"
    "                      line: the best game that ended in play, the frames, the replay's rules,\n"
    "                      the state trace's hash and why it stopped, or why it was refused\n"
    "  --verify-bytes N    --verify refuses a file larger than N bytes (default 4 MiB)\n"
    "  --verify-frames N   --verify stops after N frames of the replay (default 1080000)\n"
    "  --rss-every N       every N frames, the process's memory (resident set) on stderr\n"
    "  --pilot SEED        the automatic pilot plays: it starts games from the title and plays\n"
    "                      them on a virtual game pad, seeing only the sprites on screen\n"
    "  --pilot-games N     games the pilot starts (default 1); then the title is left alone,\n"
    "                      or without --frames the run ends when the title is back\n"
    "  --pilot-special     the pilot also collects the special item\n"
    "  --pilot-hidden      the pilot enters the hidden-mode code on the title before each game\n"
    "  --pilot-reaction N  the pilot sees each frame N frames late (0 to 60)\n"
    "  --pilot-hold N      the pilot keeps the stick where it is for at least N frames (0 to 60)\n"
    "  --pilot-aim N       the pilot lines up under its targets up to N pixels off (0 to 32)\n"
    "  --pilot-log FILE    one line per frame of the pilot's games: stage, lives, phase and what is\n"
    "                      on the screen (tab-separated, with a heading)\n"
    "  --record-demo FILE  leave the title alone and let the pilot play the attract demo's pass in\n"
    "                      place of its recording; write what it played as a demo recording\n"
    "                      (4-byte seed, 3600 input bytes) and quit when the pass ends\n"
    "  --demo-seed N       the seed of the demo pass (default: the built-in recording's)\n"
    "  --version           the version, and exit\n"
    "  --help              this text, and exit\n"
    "\n"
    "The manual page zevheadless(1) has the whole of it, the key scripts' events too.\n";

// 2 is the exit status for a run refused before the game starts; main returns 1 when the game ran
// but some output failed.
int usage() {
  std::fputs(USAGE, stderr);
  return 2;
}

// An empty branch is complete: value() in its condition has already stored the text. When an
// option's value is missing, value() is false, no later branch matches the name, and the final
// else refuses the command line.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it. On failure out keeps its
    // old content.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--frames" && value(v)) {
      o.frames = std::strtol(v.c_str(), nullptr, 10);
    } else if (a == "--screen-png" && value(o.screenPng)) {
    } else if (a == "--bitmap-png" && value(o.bitmapPng)) {
    } else if (a == "--snap" && value(v)) {
      auto colon = v.find(':');
      // The first colon splits frame from name, so 10:a:b.png means frame 10 and the file a:b.png.
      // An empty frame is refused.
      if (colon == std::string::npos || colon == 0) return false;
      o.snaps.emplace(std::strtol(v.substr(0, colon).c_str(), nullptr, 10), v.substr(colon + 1));
    } else if (a == "--keys" && value(o.keysPath)) {
    } else if (a == "--joysticks" && value(v)) {
      o.joysticks = static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
    } else if (a == "--wav" && value(o.wavPath)) {
    } else if (a == "--rss-every" && value(v)) {
      char* end = nullptr;
      o.rssEvery = std::strtol(v.c_str(), &end, 10);
      // The whole text has to be a number: 12x stops at x, where *end is not the terminator, and
      // is refused.
      if (!end || *end || o.rssEvery < 1) return false;
    } else if (a == "--audio-chunk" && value(v)) {
      char* end = nullptr;
      o.audioChunk = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || o.audioChunk < 1 || o.audioChunk > zev::headless::MAX_AUDIO_CHUNK_FRAMES) return false;
    } else if (a == "--clock" && value(v)) {
      char* end = nullptr;
      o.clock = std::strtoll(v.c_str(), &end, 10);
      // No range test here, so 0 and negative times are accepted.
      if (!end || *end) return false;
      o.clockSet = true;
    } else if (a == "--trace" && value(o.tracePath)) {
    } else if (a == "--trace-hash") {
      o.traceHash = true;
    } else if (a == "--record" && value(o.recordPath)) {
    } else if (a == "--replay" && value(o.replayPath)) {
    } else if (a == "--snapshot-every" && value(v)) {
      char* end = nullptr;
      o.snapshots.every = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || o.snapshots.every < 1) return false;
    } else if (a == "--snapshots" && value(o.snapshots.folder)) {
    } else if (a == "--from-snapshot" && value(o.fromSnapshotPath)) {
    } else if (a == "--keep-replays" && value(o.keepReplaysPath)) {
    } else if (a == "--verify" && value(o.verifyOptions.path)) {
      o.verify = true;
    } else if ((a == "--verify-bytes" || a == "--verify-frames") && value(v)) {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      // strtoull does not fail on -1 but wraps it to a huge number, so the minus sign is tested on
      // its own.
      if (!end || *end || n < 1 || v[0] == '-') return false;
      (a == "--verify-bytes" ? o.verifyOptions.maxBytes : o.verifyOptions.maxFrames) = n;
    } else if (a == "--pilot" && value(v)) {
      char* end = nullptr;
      o.pilotSeed = static_cast<uint32_t>(std::strtoul(v.c_str(), &end, 10));
      if (!end || *end) return false;
      o.pilot = true;
    } else if (a == "--pilot-games" && value(v)) {
      o.pilotGames = std::strtol(v.c_str(), nullptr, 10);
    } else if (a == "--pilot-special") {
      o.pilotSpecial = true;
    } else if (a == "--pilot-hidden") {
      o.pilotHidden = true;
    } else if ((a == "--pilot-reaction" || a == "--pilot-hold" || a == "--pilot-aim") && value(v)) {
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // The same three-way choice picks the limit here and the field below; a new option of this
      // group has to be added to both, and to the condition above.
      const long most = a == "--pilot-reaction" ? zev::PILOT_MAX_REACTION
                        : a == "--pilot-hold"   ? zev::PILOT_MAX_HOLD
                                                : zev::PILOT_MAX_AIM_ERROR;
      if (!end || *end || n < 0 || n > most) return false;
      int32_t& field = a == "--pilot-reaction" ? o.pilotOptions.reaction
                       : a == "--pilot-hold"   ? o.pilotOptions.hold
                                               : o.pilotOptions.aimError;
      field = static_cast<int32_t>(n);
    } else if (a == "--pilot-log" && value(o.pilotLogPath)) {
    } else if (a == "--record-demo" && value(o.recordDemoPath)) {
    } else if (a == "--demo-seed" && value(v)) {
      char* end = nullptr;
      o.demoSeed = static_cast<uint32_t>(std::strtoul(v.c_str(), &end, 10));
      if (!end || *end) return false;
      o.demoSeedSet = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      return false;
    }
  }
  return true;
}

// Prints the reason itself, so the callers just note that something failed.
bool writeScreen(const std::string& path, const zev::headless::Screen& screen) {
  std::string error = zev::headless::writePicture(path, screen);
  if (!error.empty()) std::fprintf(stderr, "zevheadless: %s\n", error.c_str());
  return error.empty();
}

// The resident memory of the process, for soak runs: "rss FRAME KILOBYTES".
void printRss(long frame) {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    // The first field of statm is skipped; the second is the resident set in pages. If it cannot
    // be read, 0 is printed.
    if (std::fscanf(statm, "%*d %ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // The page size is turned into kilobytes first: with 4096-byte pages, 250 pages print as 1000.
  std::fprintf(stderr, "rss %ld %ld\n", frame, pages * (::sysconf(_SC_PAGESIZE) / 1024));
}

// The pilot at the controls: games started from the title, a virtual game pad in play, or the
// demo pass's recording written just before each frame reads it.
struct PilotRun {
  // Seeded by initPilot in main before the game starts, and stepped by steer.
  zev::Pilot pilot;
  std::FILE* log = nullptr;
  long gamesStarted = 0;
  // Holds the previous frame's answer, so that entering the select screen is counted once however
  // long it lasts.
  bool inSelect = false;
  bool recording = false;  // the demo pass is being recorded
  bool recorded = false;
  long tap = 0;
  // Frames in a row on the TITLE screen, starting at 1; the clock for the hidden-mode code.
  long titleFrames = 0;

  // Buttons go in the low four bits and directions in the high four: left 0x80, right 0x40, up
  // 0x20, down 0x10. Stick left with button bit 0 gives 0x81.
  static uint8_t playbackByte(const zev::PilotControls& c) {
    uint8_t b = static_cast<uint8_t>(c.heldButtons & 0x0F);
    if (c.stickX < 0) b |= 0x80;
    if (c.stickX > 0) b |= 0x40;
    if (c.stickY < 0) b |= 0x20;
    if (c.stickY > 0) b |= 0x10;
    return b;
  }

  zev::PilotControls steer(zev::Board& board) {
    const zev::SpriteLayer* layers[zev::GAME_LAYERS];
    for (int32_t i = 0; i < zev::GAME_LAYERS; ++i) layers[i] = &board.spriteLayers[i];
    return zev::steerPilot(pilot, std::span<const zev::SpriteLayer* const, zev::GAME_LAYERS>(layers));
  }

  // Before the poll of every frame: what the pad shows, or the next recorded byte.
  void act(const Options& o, zev::Board& board, zev::GameData& data, bool& quit) {
    // Repeated each frame until the game object exists, so the seed is in data by then; main later
    // writes data's seed into the recording.
    if (o.demoSeedSet && !board.game) data.demoSeed = o.demoSeed;
    const zev::Game* game = board.game;
    zev::PilotControls c;
    if (game) {
      const zev::Screen s = game->flow.screen;
      const bool inPass = s == zev::Screen::PASS_START || s == zev::Screen::PLAY;
      if (!o.recordDemoPath.empty()) {
        if (game->state.demoMode && inPass) {
          recording = true;
          zev::Input& in = board.input;
          // Outside input mode 1 the next byte counts as the first one, index 0. The range test
          // below keeps the write inside the buffer once playback has used it up.
          const int32_t index = in.inputMode == 1 ? in.playbackIndex : 0;
          if (index >= 0 && index < zev::PLAYBACK_FRAMES) in.playbackBuffer[index] = playbackByte(steer(board));
        } else if (recording && !recorded) {
          // First frame after the pass: quit is raised once, and recorded tells main that the pass
          // has ended.
          recorded = true;
          quit = true;
        }
        // Returns before setJoystick, so the pad is left alone during a demo recording.
        return;
      }
      const bool title = s == zev::Screen::TITLE_RELEASE || s == zev::Screen::TITLE_RANKING ||
                         s == zev::Screen::TITLE_BLANK || s == zev::Screen::TITLE;
      // Tested before the counters below change, so gamesStarted and inSelect are still those of
      // the previous frame. With a frame limit the run goes on at the title instead.
      if (o.frames < 0 && gamesStarted >= o.pilotGames && title && !inSelect) quit = true;
      if (s == zev::Screen::SELECT && !inSelect) ++gamesStarted;
      inSelect = s == zev::Screen::SELECT;
      titleFrames = s == zev::Screen::TITLE ? titleFrames + 1 : 0;
      if (log && inPass && !game->state.demoMode)
        std::fputs(zev::pilotLogLine(board.frameCounter, *game).c_str(), log);
      if (s == zev::Screen::PLAY && !game->state.demoMode) {
        c = steer(board);
      } else if (o.pilotHidden && s == zev::Screen::TITLE && gamesStarted < o.pilotGames && !game->state.hiddenMode) {
        // Down, down, left, up, right, left, down, each from rest, six frames apiece.
        static constexpr int32_t CODE[7][2] = {{0, 1}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}, {-1, 0}, {0, 1}};
        // Odd steps press, even steps rest. titleFrames 6 to 11 is step 1 and sends CODE[0], 18 to
        // 23 is step 3 and sends CODE[1], and step 13 sends the last entry. From step 14 on
        // nothing more is sent.
        const long step = titleFrames / 6;
        if (step % 2 == 1 && step / 2 < 7) {
          c.stickX = CODE[step / 2][0];
          c.stickY = CODE[step / 2][1];
        }
      } else if ((title && gamesStarted < o.pilotGames && (s != zev::Screen::TITLE || !o.pilotHidden || game->state.hiddenMode)) ||
                 (inSelect && !game->flow.confirmed)) {
        // Pressed for 2 frames in every 8, so the button is released between presses and each one
        // can count as new.
        c.heldButtons = ++tap % 8 < 2 ? 1 : 0;  // presses fire now and then
      }
    }
    // A stick value of 1 becomes 1023, the end of the axis. This also runs while there is no game
    // yet.
    zev::headless::setJoystick(0, c.stickX * 1023, c.stickY * 1023, static_cast<uint8_t>(c.heldButtons));
  }
};

// State shared between main, which sets it up and writes the results, and onPump, which the
// platform calls while gameMain runs. board and data are borrowed from main's unique_ptrs.
struct Run {
  Options options;
  zev::Board* board = nullptr;  // looked at between frames
  zev::GameData* data = nullptr;
  PilotRun pilot;
  zev::headless::InputScript script;
  zev::headless::Screen lastScreen;
  zev::headless::Screen lastBitmap;  // its palette is the last screen's
  // -1 is no frame number, so a first pump at frame 0 is not taken for a repeat.
  long lastFrame = -1;
  // Escape is sent once, whichever of the three conditions in onPump comes first.
  bool quitSent = false;
  // Turns an exit code of 0 into 1 at the end of main.
  bool failed = false;
  zev::Trace trace;

  // Does the work between two frames: trace and snapshots first, then the input for the coming
  // frame, then pictures. The order matters for the trace, which has to show the state before this
  // frame's scripted or pilot input is set.
  void onPump() {
    long frame = static_cast<long>(board->frameCounter);
    // A pump without a new frame is ignored; otherwise trace lines, the pilot's frame counts and
    // script events would be repeated.
    if (frame == lastFrame) return;
    lastFrame = frame;
    // A run played on from a snapshot traces from the frame after it, not its boot.
    const bool resuming = board->replay.resumeFrom != nullptr;
    if ((trace.file || options.traceHash) && !resuming) zev::traceFrame(trace, *board, static_cast<uint32_t>(frame));
    options.snapshots.onFrame(*board, frame);
    // A replay played to its end, with no frame count asked for, ends the run.
    if (options.frames < 0 && board->replay.mode == zev::ReplayMode::PLAY && board->replay.ended && !quitSent) {
      // Down and up together make one complete key press.
      zev::headless::setKey(zev::platform::KEY_ESCAPE, true);
      zev::headless::setKey(zev::platform::KEY_ESCAPE, false);
      quitSent = true;
    }
    // Before the pilot, whose setJoystick on pad 0 then replaces what the script set there.
    script.apply(frame);
    if (options.pilot || !options.recordDemoPath.empty()) {
      bool quit = false;
      pilot.act(options, *board, *data, quit);
      if (quit && !quitSent) {
        zev::headless::setKey(zev::platform::KEY_ESCAPE, true);
        zev::headless::setKey(zev::platform::KEY_ESCAPE, false);
        quitSent = true;
      }
    }
    if (options.rssEvery > 0 && frame % options.rssEvery == 0) printRss(frame);
    zev::headless::Screen screen;
    // Taken on every new frame, whether or not a picture is due; without a screen, a snap due now
    // counts as failed.
    bool haveScreen = zev::headless::captureScreen(screen);
    for (auto [it, end] = options.snaps.equal_range(frame); it != end; ++it)
      if (!haveScreen || !writeScreen(it->second, screen)) failed = true;
    // After the snaps, because the move empties screen. A frame without a screen leaves the
    // previous one in place, and --bitmap-png needs it too, for the palette.
    if (haveScreen && (!options.screenPng.empty() || !options.bitmapPng.empty())) lastScreen = std::move(screen);
    if (!options.bitmapPng.empty() && board->gameBitmap) {
      const zev::Bitmap& b = *board->gameBitmap;
      lastBitmap.width = b.width;
      lastBitmap.height = b.height;
      lastBitmap.pixels.resize(static_cast<std::size_t>(b.width) * b.height);
      // Copied row by row: rows in the bitmap are pitch bytes apart, in the picture width bytes.
      for (int y = 0; y < b.height; ++y)
        std::memcpy(lastBitmap.pixels.data() + static_cast<std::size_t>(y) * b.width,
                    b.pixels + static_cast<std::size_t>(y) * b.pitch, static_cast<std::size_t>(b.width));
    }
    // Closing the window as Escape would, once the asked number of frames has been shown.
    if (options.frames >= 0 && frame >= options.frames && !quitSent) {
      zev::headless::setKey(zev::platform::KEY_ESCAPE, true);
      zev::headless::setKey(zev::platform::KEY_ESCAPE, false);
      quitSent = true;
    }
  }
};

}  // namespace

// Sets everything up, hands control to gameMain for the whole run, then writes the results. Setup
// errors return 2 before the game starts. Afterwards a failed output is noted and the remaining
// ones are still tried, so one bad path does not cost the others.
int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
  // Its C library starts with a umask of 0777, under which every saved file would get no
  // permissions at all.
  ::umask(022);
#endif
  // Static, so the pump hook can reach it without a capture.
  static Run run;
  if (!parse(argc, argv, run.options)) return usage();
  if (run.options.help) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (run.options.version) {
    std::printf("zevheadless %s\n", zev::PROGRAM_VERSION);
    return 0;
  }
  // Tested up front, so that a long run is not played for pictures that cannot be written.
  if (!zev::headless::canWritePictures() &&
      (!run.options.screenPng.empty() || !run.options.bitmapPng.empty() || !run.options.snaps.empty())) {
    std::fprintf(stderr, "zevheadless: this build writes no PNG pictures (--screen-png, --bitmap-png, --snap)\n");
    return 2;
  }
  if (run.options.verify) {
    // A verification is a run of its own: apart from the snapshot path, the options handled below
    // are not looked at.
    run.options.verifyOptions.snapshotPath = run.options.fromSnapshotPath;
    return zev::headless::runVerifier(run.options.verifyOptions);
  }
  if (run.options.clockSet) zev::headless::setCalendarStart(run.options.clock);
  if (!run.options.tracePath.empty()) {
    run.trace.file = std::fopen(run.options.tracePath.c_str(), "w");
    if (!run.trace.file) {
      std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.tracePath.c_str(), std::strerror(errno));
      return 2;
    }
  }
  if (!run.options.keysPath.empty()) {
    std::string error = run.script.load(run.options.keysPath);
    if (!error.empty()) {
      std::fprintf(stderr, "zevheadless: %s\n", error.c_str());
      return 2;
    }
  }
  // --record-demo needs the pilot set up and a pad attached, so it switches the pilot on.
  if (!run.options.recordDemoPath.empty() && !run.options.pilot) run.options.pilot = true;
  if (run.options.pilot) {
    // A copy, so that the parsed options stay as given; the special-item flag joins it here.
    zev::PilotOptions pilotOptions = run.options.pilotOptions;
    pilotOptions.collectSpecial = run.options.pilotSpecial;
    zev::initPilot(run.pilot.pilot, run.options.pilotSeed, pilotOptions);
    if (!run.options.pilotLogPath.empty()) {
      run.pilot.log = std::fopen(run.options.pilotLogPath.c_str(), "w");
      if (!run.pilot.log) {
        std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.pilotLogPath.c_str(), std::strerror(errno));
        return 2;
      }
      std::fputs(zev::pilotLogHeading(), run.pilot.log);
    }
    // The pilot plays on the first game pad.
    if (run.options.joysticks < 1) run.options.joysticks = 1;
  }
  zev::headless::setJoystickCount(run.options.joysticks);
  // The hook uses run.board and run.data, which are filled below and must be set before gameMain.
  zev::headless::setPumpHook([] { run.onPump(); });
  if (run.options.audioChunk > 0) zev::headless::setAudioChunkFrames(static_cast<int32_t>(run.options.audioChunk));
  if (!run.options.wavPath.empty()) {
    // Started before the game so that the file holds the sound from the beginning.
    if (int32_t error = zev::headless::startAudioCapture(run.options.wavPath); error != 0) {
      std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.wavPath.c_str(), std::strerror(error));
      return 2;
    }
  }

  // Owned here and alive until main returns, because the replay and the recorded demo input are
  // read from board after gameMain.
  auto board = std::make_unique<zev::Board>();
  auto data = std::make_unique<zev::GameData>();
  run.board = board.get();
  run.data = data.get();
  if (!run.options.keepReplaysPath.empty()) {
    if (!run.options.replayPath.empty()) {
      std::fprintf(stderr, "zevheadless: --keep-replays records play, not a replay played back\n");
      return 2;
    }
    board->replay.credits.on = true;
    board->replay.credits.folder = run.options.keepReplaysPath;
  }
  if (!run.options.replayPath.empty()) {
    const int32_t status = zev::loadReplay(run.options.replayPath, board->replay.replay);
    // A positive status is an errno value, a negative one the replay loader's own code.
    if (status != zev::STATUS_OK) {
      std::fprintf(stderr, "zevheadless: cannot replay %s: %s (%d)\n", run.options.replayPath.c_str(),
                   status > 0 ? std::strerror(status) : zev::replayStatusText(status), static_cast<int>(status));
      return 2;
    }
    board->replay.mode = zev::ReplayMode::PLAY;
    if (!run.options.fromSnapshotPath.empty()) {
      // The replay is in board before the snapshot is resumed, since the snapshot is a point
      // within that replay.
      const std::string error = zev::headless::resumeFromSnapshot(*board, run.options.fromSnapshotPath);
      if (!error.empty()) {
        std::fprintf(stderr, "zevheadless: %s\n", error.c_str());
        return 2;
      }
    }
    // The same pads as when it was recorded, so that the boot shows the same lines.
    zev::headless::setJoystickCount(static_cast<int>(board->replay.replay.flags >> zev::REPLAY_PADS_SHIFT & 0xFF));
  } else if (!run.options.recordPath.empty()) {
    // --replay comes first: with both given, nothing is recorded.
    board->replay.mode = zev::ReplayMode::RECORD;
  }
  if ((run.options.snapshots.every > 0 || !run.options.fromSnapshotPath.empty()) && run.options.replayPath.empty()) {
    std::fprintf(stderr, "zevheadless: snapshots are of a replay played back: give --replay\n");
    return 2;
  }
  if (run.options.snapshots.every > 0) zev::installedRules(run.options.snapshots.rules);
  // Returns when the game has quit; until then onPump does the work of this program.
  int code = zev::gameMain(*board, *data);
  if (run.options.snapshots.failed) run.failed = true;
  if (run.trace.file) std::fclose(run.trace.file);
  // Buffered lines may be written out as late as fclose, so its result tells whether the log is
  // complete.
  if (run.pilot.log && std::fclose(run.pilot.log) != 0) {
    std::fprintf(stderr, "zevheadless: cannot write %s\n", run.options.pilotLogPath.c_str());
    run.failed = true;
  }
  if (run.options.traceHash) std::printf("trace %016llx\n", static_cast<unsigned long long>(run.trace.hash));
  if (!run.options.recordDemoPath.empty()) {
    // Without recorded the pass did not finish, and the buffer is not written as a demo.
    if (!run.pilot.recorded) {
      std::fprintf(stderr, "zevheadless: the demo did not run to its end (give more --frames)\n");
      run.failed = true;
    } else {
      std::vector<uint8_t> recording(4 + zev::PLAYBACK_FRAMES);
      const uint32_t seed = data->demoSeed;
      // Most significant byte first: seed 0x00001234 is stored as 00 00 12 34.
      recording[0] = static_cast<uint8_t>(seed >> 24);
      recording[1] = static_cast<uint8_t>(seed >> 16);
      recording[2] = static_cast<uint8_t>(seed >> 8);
      recording[3] = static_cast<uint8_t>(seed);
      // The input bytes follow at offset 4, just as PilotRun stored them.
      std::memcpy(recording.data() + 4, board->input.playbackBuffer, zev::PLAYBACK_FRAMES);
      if (const int32_t status = zev::replaceFileContents(run.options.recordDemoPath, recording); status != 0) {
        std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.recordDemoPath.c_str(),
                     status > 0 ? std::strerror(status) : "the write failed");
        run.failed = true;
      }
    }
  }
  // The replay collected in board during the run is saved here, in one piece.
  if (board->replay.mode == zev::ReplayMode::RECORD) {
    const int32_t status = zev::saveReplay(run.options.recordPath, board->replay.replay);
    if (status != zev::STATUS_OK) {
      std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.recordPath.c_str(),
                   status > 0 ? std::strerror(status) : "the save failed");
      run.failed = true;
    }
  }

  if (!run.options.wavPath.empty()) {
    // Ends the capture even after an earlier failure; a positive error is an errno value.
    if (int32_t error = zev::headless::finishAudioCapture(); error != 0) {
      std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.wavPath.c_str(),
                   error > 0 ? std::strerror(error) : "the capture did not run");
      run.failed = true;
    }
  }

  if (!run.options.screenPng.empty()) {
    // A width of 0 means that no screen was captured in the run.
    if (run.lastScreen.width == 0 || !writeScreen(run.options.screenPng, run.lastScreen)) run.failed = true;
  }
  if (!run.options.bitmapPng.empty()) {
    std::copy_n(run.lastScreen.palette, 256, run.lastBitmap.palette);
    std::string error = run.lastBitmap.width ? zev::headless::writePicture(run.options.bitmapPng, run.lastBitmap)
                                             : std::string("no game bitmap was drawn");
    if (!error.empty()) {
      std::fprintf(stderr, "zevheadless: %s\n", error.c_str());
      run.failed = true;
    }
  }
  // A game error keeps its own code; an output failure shows as 1 when the game itself returned 0.
  return run.failed && code == 0 ? 1 : code;
}
