// zevheadless: the whole game on the headless platform. Scripted input, virtual clock, frames
// written as PNG files. See docs/headless.md for the options and the script format.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/entry.h"
#include "core/board.h"
#include "game/game_data.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_audio.h"
#include "tools/common/png_io.h"
#include "tools/headless/input_script.h"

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
  long rssEvery = 0;    // frames between memory samples on stderr; 0: none
};

int usage() {
  std::fprintf(stderr,
               "usage: zevheadless [--frames N] [--screen-png FILE] [--bitmap-png FILE]\n"
               "                   [--snap N:FILE]... [--keys SCRIPT] [--joysticks N]\n"
               "                   [--wav FILE] [--audio-chunk FRAMES] [--rss-every FRAMES]\n");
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
    } else if (a == "--rss-every" && value(v)) {
      char* end = nullptr;
      o.rssEvery = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || o.rssEvery < 1) return false;
    } else if (a == "--audio-chunk" && value(v)) {
      char* end = nullptr;
      o.audioChunk = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || o.audioChunk < 1 || o.audioChunk > zev::headless::MAX_AUDIO_CHUNK_FRAMES) return false;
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

// The resident memory of the process, for soak runs: "rss FRAME KILOBYTES".
void printRss(long frame) {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%*d %ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  std::fprintf(stderr, "rss %ld %ld\n", frame, pages * (::sysconf(_SC_PAGESIZE) / 1024));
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

  void onPump() {
    long frame = static_cast<long>(board->frameCounter);
    if (frame == lastFrame) return;
    lastFrame = frame;
    script.apply(frame);
    if (options.rssEvery > 0 && frame % options.rssEvery == 0) printRss(frame);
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
  int code = zev::gameMain(*board, *data);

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
