// The game program: the whole game over the SDL platform backend.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/entry.h"
#include "build_info.h"
#include "common/status.h"
#include "core/board.h"
#include "game/game_data.h"
#include "game/replay.h"

namespace {

constexpr const char* USAGE =
    "usage: zevgame [--record FILE | --replay FILE]\n"
    "The game. Its settings are made with zevsetup; Escape quits, F11 switches between full\n"
    "screen and a window.\n"
    "\n"
    "  --record FILE   keep everything the run reads (controls, clock, sound) as a replay\n"
    "  --replay FILE   play a replay back; when it ends, the controls are yours again\n"
    "  --version       the version, and exit\n"
    "  --help          this text, and exit\n";

}  // namespace

int main(int argc, char** argv) {
  std::string record, replay;
  // Takes the options in turn. --record and --replay also consume the next argument; as the last
  // argument they have no file and fall through to the unknown option message and exit code 2. A
  // repeated option keeps its last file.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("zevgame %s\n", zev::PROGRAM_VERSION);
      return 0;
    }
    if ((a == "--record" || a == "--replay") && i + 1 < argc) {
      (a == "--record" ? record : replay) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "zevgame: unknown option %s\n%s", a.c_str(), USAGE);
    return 2;
  }
  // An empty string stands for an option that was not given, so an empty file name counts as none.
  if (!record.empty() && !replay.empty()) {
    std::fprintf(stderr, "zevgame: --record and --replay cannot be used together\n");
    return 2;
  }

  auto board = std::make_unique<zev::Board>();
  auto data = std::make_unique<zev::GameData>();
  if (!replay.empty()) {
    // Loaded before gameMain, so a replay that cannot be read ends the program before any window
    // opens. A positive status is an errno value for strerror; other failures are worded by
    // replayStatusText.
    const int32_t status = zev::loadReplay(replay, board->replay.replay);
    if (status != zev::STATUS_OK) {
      std::fprintf(stderr, "zevgame: cannot replay %s: %s (%d)\n", replay.c_str(),
                   status > 0 ? std::strerror(status) : zev::replayStatusText(status), static_cast<int>(status));
      return 2;
    }
    board->replay.mode = zev::ReplayMode::PLAY;
  } else if (!record.empty()) {
    board->replay.mode = zev::ReplayMode::RECORD;
  }
  // Every credit played is kept in the replays folder (a replay being watched is not played).
  board->replay.credits.on = replay.empty();
  int code = zev::gameMain(*board, *data);
  // The recording lives in the board, which outlives gameMain, so it can still be written after
  // the shutdown.
  if (board->replay.mode == zev::ReplayMode::RECORD) {
    const int32_t status = zev::saveReplay(record, board->replay.replay);
    if (status != zev::STATUS_OK) {
      std::fprintf(stderr, "zevgame: cannot write the replay %s: %s\n", record.c_str(),
                   status > 0 ? std::strerror(status) : "the save failed");
      // A failed save turns only a 0 into 1; a nonzero code from gameMain is kept.
      if (code == 0) code = 1;
    }
  }
  return code;
}
