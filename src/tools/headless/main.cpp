// zevheadless: the whole game on the headless platform. Scripted input, virtual clock, frames
// written as PNG files. See docs/headless.md for the options and the script format.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/entry.h"
#include "common/status.h"
#include "core/board.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/replay.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_audio.h"
#include "tools/common/png_io.h"
#include "tools/headless/input_script.h"
#include "tools/headless/trace.h"

namespace {

struct Options {
  long frames = -1;
  std::string screenPng;
  std::string bitmapPng;
  std::multimap<long, std::string> snaps;
  std::string keysPath;
  int joysticks = 0;
  std::string wavPath;
  long audioChunk = 0;  // 0: the backend's default
  bool help = false;
  bool clockSet = false;
  long long clock = 0;
  std::string tracePath;
  std::string recordPath;
  std::string replayPath;
};

constexpr const char* USAGE =
    "usage: zevheadless [OPTION]...\n"
    "The whole game on a virtual platform: no window, no sound card, a virtual clock.\n"
    "It reads zev.dat, zev.ixm and zev.map from the working folder, like the game.\n"
    "\n"
    "  --frames N          after the N-th presented frame, press Escape (the game then quits)\n"
    "  --screen-png FILE   at the end, what the monitor showed last (8-bit indexed PNG)\n"
    "  --bitmap-png FILE   at the end, the 224 x 288 game bitmap without the sprites\n"
    "  --snap N:FILE       the screen right after the N-th presented frame (repeatable)\n"
    "  --keys SCRIPT       scripted keyboard and joystick input (see docs/headless.md)\n"
    "  --joysticks N       N joysticks attached from the start\n"
    "  --wav FILE          the mixed sound of the whole run, 16-bit stereo 44100 Hz\n"
    "  --audio-chunk N     frames per mixed sound chunk, 1 to 65536 (default 1024)\n"
    "  --clock SECONDS     the wall clock at the start, in seconds since 1970\n"
    "                      (default 1049155200, 2003-04-01)\n"
    "  --trace FILE        one JSON line per presented frame: the screen, the game's state,\n"
    "                      the generator and a hash of the game bitmap\n"
    "  --record FILE       record the run (input, clock, the sound's answers) as a replay\n"
    "  --replay FILE       play a replay back; when it ends, live (scripted) input goes on\n"
    "  --help              this text\n";

int usage() {
  std::fputs(USAGE, stderr);
  return 2;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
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
      if (colon == std::string::npos || colon == 0) return false;
      o.snaps.emplace(std::strtol(v.substr(0, colon).c_str(), nullptr, 10), v.substr(colon + 1));
    } else if (a == "--keys" && value(o.keysPath)) {
    } else if (a == "--joysticks" && value(v)) {
      o.joysticks = static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
    } else if (a == "--wav" && value(o.wavPath)) {
    } else if (a == "--audio-chunk" && value(v)) {
      char* end = nullptr;
      o.audioChunk = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || o.audioChunk < 1 || o.audioChunk > zev::headless::MAX_AUDIO_CHUNK_FRAMES) return false;
    } else if (a == "--clock" && value(v)) {
      char* end = nullptr;
      o.clock = std::strtoll(v.c_str(), &end, 10);
      if (!end || *end) return false;
      o.clockSet = true;
    } else if (a == "--trace" && value(o.tracePath)) {
    } else if (a == "--record" && value(o.recordPath)) {
    } else if (a == "--replay" && value(o.replayPath)) {
    } else if (a == "--help") {
      o.help = true;
    } else {
      return false;
    }
  }
  return true;
}

std::array<zev::png::Rgb, 256> toRgb(const zev::platform::PaletteEntry (&palette)[256]) {
  std::array<zev::png::Rgb, 256> rgb{};
  for (int i = 0; i < 256; ++i) rgb[static_cast<std::size_t>(i)] = {palette[i].red, palette[i].green, palette[i].blue};
  return rgb;
}

bool writeScreen(const std::string& path, const zev::headless::Screen& screen) {
  zev::png::IndexedImage image{screen.width, screen.height, screen.pixels};
  std::string error = zev::png::writeIndexed(path, image, toRgb(screen.palette));
  if (!error.empty()) std::fprintf(stderr, "zevheadless: %s\n", error.c_str());
  return error.empty();
}

struct Run {
  Options options;
  const zev::Board* board = nullptr;  // looked at between frames
  zev::headless::InputScript script;
  zev::headless::Screen lastScreen;
  zev::png::IndexedImage lastBitmap;
  long lastFrame = -1;
  bool quitSent = false;
  bool failed = false;
  std::FILE* trace = nullptr;

  void onPump() {
    long frame = static_cast<long>(board->frameCounter);
    if (frame == lastFrame) return;
    lastFrame = frame;
    if (trace) {
      const char* screenName = board->game ? zev::screenName(*board->game) : board->screen;
      const uint64_t hash = board->gameBitmap ? zev::bitmapHash(*board->gameBitmap) : 0;
      const std::string line =
          zev::traceLine(static_cast<uint32_t>(frame), screenName, board->game, board->random.state, hash);
      std::fputs(line.c_str(), trace);
      std::fputc('\n', trace);
    }
    script.apply(frame);
    zev::headless::Screen screen;
    bool haveScreen = zev::headless::captureScreen(screen);
    for (auto [it, end] = options.snaps.equal_range(frame); it != end; ++it)
      if (!haveScreen || !writeScreen(it->second, screen)) failed = true;
    if (haveScreen && (!options.screenPng.empty() || !options.bitmapPng.empty())) lastScreen = std::move(screen);
    if (!options.bitmapPng.empty() && board->gameBitmap) {
      const zev::Bitmap& b = *board->gameBitmap;
      lastBitmap.width = b.width;
      lastBitmap.height = b.height;
      lastBitmap.pixels.resize(static_cast<std::size_t>(b.width) * b.height);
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

int main(int argc, char** argv) {
  static Run run;
  if (!parse(argc, argv, run.options)) return usage();
  if (run.options.help) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (run.options.clockSet) zev::headless::setCalendarStart(run.options.clock);
  if (!run.options.tracePath.empty()) {
    run.trace = std::fopen(run.options.tracePath.c_str(), "w");
    if (!run.trace) {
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
  zev::headless::setJoystickCount(run.options.joysticks);
  zev::headless::setPumpHook([] { run.onPump(); });
  if (run.options.audioChunk > 0) zev::headless::setAudioChunkFrames(static_cast<int32_t>(run.options.audioChunk));
  if (!run.options.wavPath.empty()) {
    if (int32_t error = zev::headless::startAudioCapture(run.options.wavPath); error != 0) {
      std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.wavPath.c_str(), std::strerror(error));
      return 2;
    }
  }

  auto board = std::make_unique<zev::Board>();
  auto data = std::make_unique<zev::GameData>();
  run.board = board.get();
  if (!run.options.replayPath.empty()) {
    const int32_t status = zev::loadReplay(run.options.replayPath, board->replay.replay);
    if (status != zev::STATUS_OK) {
      std::fprintf(stderr, "zevheadless: cannot replay %s: %s (%d)\n", run.options.replayPath.c_str(),
                   status > 0 ? std::strerror(status) : zev::replayStatusText(status), static_cast<int>(status));
      return 2;
    }
    board->replay.mode = zev::ReplayMode::PLAY;
  } else if (!run.options.recordPath.empty()) {
    board->replay.mode = zev::ReplayMode::RECORD;
  }
  int code = zev::gameMain(*board, *data);
  if (run.trace) std::fclose(run.trace);
  if (board->replay.mode == zev::ReplayMode::RECORD) {
    const int32_t status = zev::saveReplay(run.options.recordPath, board->replay.replay);
    if (status != zev::STATUS_OK) {
      std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.recordPath.c_str(),
                   status > 0 ? std::strerror(status) : "the save failed");
      run.failed = true;
    }
  }

  if (!run.options.wavPath.empty()) {
    if (int32_t error = zev::headless::finishAudioCapture(); error != 0) {
      std::fprintf(stderr, "zevheadless: cannot write %s: %s\n", run.options.wavPath.c_str(),
                   error > 0 ? std::strerror(error) : "the capture did not run");
      run.failed = true;
    }
  }

  if (!run.options.screenPng.empty()) {
    if (run.lastScreen.width == 0 || !writeScreen(run.options.screenPng, run.lastScreen)) run.failed = true;
  }
  if (!run.options.bitmapPng.empty()) {
    std::string error = run.lastBitmap.width
                            ? zev::png::writeIndexed(run.options.bitmapPng, run.lastBitmap,
                                                     toRgb(run.lastScreen.palette))
                            : std::string("no game bitmap was drawn");
    if (!error.empty()) {
      std::fprintf(stderr, "zevheadless: %s\n", error.c_str());
      run.failed = true;
    }
  }
  return run.failed && code == 0 ? 1 : code;
}
