// zevweb: the game in a browser page, over the web backend. The page starts it with the options
// below (docs/web.md); a player's page passes none.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "app/entry.h"
#include "common/status.h"
#include "core/board.h"
#include "game/backup_data.h"
#include "game/game_data.h"
#include "game/ranking_password.h"
#include "game/replay.h"
#include "platform/common/virtual_time.h"
#include "platform/web/web.h"
#include "tools/headless/trace.h"

namespace {

constexpr const char* USAGE =
    "usage: zevweb [--replay FILE] [--repeatable] [--frames N] [--trace-hash]\n"
    "  --replay FILE   play a replay back; the run ends with it\n"
    "  --repeatable    the headless machine's virtual time: the same frames as zevheadless\n"
    "  --frames N      after the N-th presented frame, press Escape (the game then quits)\n"
    "  --trace-hash    at the end, the hash of the run's trace for the page (\"trace HEX\")\n";

struct Options {
  std::string replayPath;
  bool repeatable = false;
  long frames = -1;
  bool traceHash = false;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--replay" && i + 1 < argc) {
      o.replayPath = argv[++i];
    } else if (a == "--repeatable") {
      o.repeatable = true;
    } else if (a == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      o.frames = std::strtol(argv[++i], &end, 10);
      if (!end || *end || o.frames < 0) return false;
    } else if (a == "--trace-hash") {
      o.traceHash = true;
    } else {
      return false;
    }
  }
  return true;
}

struct Run {
  Options options;
  zev::Board* board = nullptr;
  zev::Trace trace;
  long lastFrame = -1;
  bool quitSent = false;

  void quit() {
    if (quitSent) return;
    zev::web::sendKey("Escape", true);
    zev::web::sendKey("Escape", false);
    quitSent = true;
  }

  // A credit the game kept the replay of, offered to the page for the ranking with the password of
  // its record (the browser has no settings file of its creation for the digit to follow).
  static void offerKeptReplay(const std::string& path) {
    zev::Replay replay;
    if (zev::loadReplay(path, replay) != zev::STATUS_OK) return;
    const zev::ReplayRecord& r = replay.record;
    if (!r.ended || zev::isFactoryRecord(r.score, r.level, r.character)) return;
    const std::string password =
        zev::makePassword(r.score, r.level, r.character, zev::startDigitFromScore(r.score));
    zev::web::offerEntry(path.c_str(), password.c_str(), zev::recordText(r.score, r.level, r.character).c_str());
  }

  void onFrame() {
    const long frame = static_cast<long>(board->frameCounter);
    if (frame == lastFrame) return;
    lastFrame = frame;
    for (std::string kept; zev::web::takeKeptReplay(kept);) offerKeptReplay(kept);
    if (options.traceHash) zev::traceFrame(trace, *board, static_cast<uint32_t>(frame));
    const zev::ReplaySession& replay = board->replay;
    const bool playing = replay.mode == zev::ReplayMode::PLAY;
    zev::web::showProgress(static_cast<uint32_t>(frame), playing ? static_cast<uint32_t>(replay.next) : 0,
                           playing ? static_cast<uint32_t>(replay.replay.frames.size()) : 0);
    if (options.frames >= 0 && frame >= options.frames) quit();
    // A replay played to its end ends the run, unless a number of frames was asked for.
    if (options.frames < 0 && playing && replay.ended) quit();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The toolchain's C library starts with a umask of 0777, under which every saved file would
  // get no permissions at all.
  ::umask(022);
  static Run run;
  if (!parse(argc, argv, run.options)) {
    std::fputs(USAGE, stderr);
    zev::web::finish(2, "bad options");
    return 2;
  }
  if (run.options.repeatable) zev::web::setRepeatable(zev::platform::CALENDAR_EPOCH);

  auto board = std::make_unique<zev::Board>();
  auto data = std::make_unique<zev::GameData>();
  run.board = board.get();
  if (!run.options.replayPath.empty()) {
    const int32_t status = zev::loadReplay(run.options.replayPath, board->replay.replay);
    if (status != zev::STATUS_OK) {
      const std::string why = std::string("the replay cannot be played: ") +
                              (status > 0 ? std::strerror(status) : zev::replayStatusText(status));
      std::fprintf(stderr, "zevweb: %s\n", why.c_str());
      zev::web::finish(2, why.c_str());
      return 2;
    }
    board->replay.mode = zev::ReplayMode::PLAY;
  }
  // Every credit played in the page is kept, as zevgame keeps them, to be entered from the page.
  board->replay.credits.on = run.options.replayPath.empty();
  zev::web::setFrameHook([] { run.onFrame(); });
  const int code = zev::gameMain(*board, *data);
  std::string result;
  if (run.options.traceHash) {
    char line[32];
    std::snprintf(line, sizeof line, "trace %016llx", static_cast<unsigned long long>(run.trace.hash));
    result = line;
    std::printf("%s\n", line);
  }
  zev::web::finish(code, result.c_str());
  return code;
}
