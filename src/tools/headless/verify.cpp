/*
 * Judges one replay and prints a single JSON verdict. runVerifier opens the replay and loads the
 * snapshot, locks the process down, and only then reads and decodes the replay's bytes, compares
 * rules and lets gameMain play it. While the game runs, Watch is called from the pump hook: it
 * hashes the state, notes the hash at each finished game and presses Escape when play should stop.
 * Each refusal goes through refuse, which keeps the facts gathered so far in the verdict. The best
 * finished game then becomes the record.
 */
#include "tools/headless/verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/entry.h"
#include "app/rules_identity.h"
#include "archive_constants.h"
#include "common/status.h"
#include "core/board.h"
#include "core/run_snapshot.h"
#include "files/data_folders.h"
#include "files/file_layer.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/replay.h"
#include "game/stage_map_file.h"
#include "music/output/game_music.h"
#include "platform/headless/headless.h"
#include "tools/headless/sandbox.h"
#include "tools/headless/snapshots.h"
#include "tools/headless/trace.h"

namespace zev::headless {
namespace {

using nlohmann::json;

// The checksum is written as eight hex digits with leading zeros, so 0x1a2b becomes "00001a2b".
json checkJson(const RulesCheck& c) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", c.crc);
  return {{"size", c.size}, {"crc", crc}};
}

// The version is a fixed array that may be full, with no terminator, so the copy stops at the
// first zero or at the array's end.
json rulesJson(const RulesIdentity& r) {
  std::string version;
  for (char c : r.version) {
    if (c == '\0') break;
    version += c;
  }
  return {{"version", version},
          {"zev.dat", checkJson(r.archive)},
          {"zev.map", checkJson(r.stageMap)},
          {"zev.ixm", checkJson(r.song)},
          {"demo", checkJson(r.demo)}};
}

// Hashes travel as text because many JSON readers keep numbers as doubles, which are exact only up
// to 2^53.
std::string hex64(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// No indentation keeps the verdict on one line, and characters outside ASCII are escaped.
void print(const json& verdict) {
  const std::string line = verdict.dump(-1, ' ', true) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Takes the verdict by value and adds the refusal to what it already holds. It returns the exit
// code 0, since a refusal is a verdict too, so callers return its result directly.
int refuse(json verdict, const char* reason, const std::string& message) {
  verdict["verdict"] = "refused";
  verdict["reason"] = reason;
  verdict["message"] = message;
  print(verdict);
  return 0;
}

// What a CPU-time limit's first warning leaves on stdout; the kernel kills at the hard limit.
constexpr char CPU_LIMIT_LINE[] =
    "{\"verdict\":\"refused\",\"reason\":\"cpu-limit\",\"message\":\"the CPU time ran out\"}\n";

// Runs as a signal handler, possibly in the middle of an allocation or a print, so it keeps to
// write and _exit and sends a line prepared beforehand, less its terminating zero.
void onCpuLimit(int) {
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, CPU_LIMIT_LINE, sizeof CPU_LIMIT_LINE - 1);
  ::_exit(0);
}

// The boot and the calibration take some 500 frames; a game that is not playing the replay by
// far later never will (its data is missing, its boot ended in the fatal ending).
constexpr long START_FRAMES = 20000;

// Watches the replay being played: the state trace's hash, the frame limit, the end.
struct Watch {
  Board* board = nullptr;
  uint64_t maxFrames = 0;
  uint64_t hash = 1469598103934665603ull;
  // Starts below every real frame number, so frame 0 is not taken for a repeat.
  long lastFrame = -1;
  std::size_t gamesSeen = 0;
  std::vector<uint64_t> gameHashes;  // the hash when each finished game ended
  bool quitSent = false;
  bool limitHit = false;
  bool neverBegan = false;

  // Presses and releases Escape once. Later pumps may ask again while the game is still closing,
  // and quitSent makes those calls do nothing.
  void quit() {
    if (quitSent) return;
    setKey(platform::KEY_ESCAPE, true);
    setKey(platform::KEY_ESCAPE, false);
    quitSent = true;
  }

  // The pump can run several times within one frame; only the first call for a frame number
  // counts, or the hash would depend on how often it ran.
  void onPump() {
    const long frame = static_cast<long>(board->frameCounter);
    if (frame == lastFrame) return;
    lastFrame = frame;
    const ReplaySession& s = board->replay;
    // Played on from a snapshot, the trace begins with the frame after it.
    if (s.began && !s.resumeFrom) {
      const char* screen = board->game ? screenName(*board->game) : board->screen;
      // The picture's hash is passed as 0, so the verdict's trace covers the game's variables and
      // the random state but no pixels.
      const std::string line = traceLine(static_cast<uint32_t>(frame), screen, board->game, board->random.state, 0);
      for (unsigned char c : line) hash = (hash ^ c) * 1099511628211ull;
      hash = (hash ^ '\n') * 1099511628211ull;
    }
    // Comes after the frame's line was hashed, so a game's entry includes the frame in which it
    // was seen to have ended. The entries keep the order of finishedGames and share its indices.
    while (gamesSeen < s.finishedGames.size()) {
      gameHashes.push_back(hash);
      ++gamesSeen;
    }
    if (!s.began && frame > START_FRAMES) {
      neverBegan = true;
      quit();
    }
    if (s.ended) quit();
    // A replay that has ended by the time it reaches the limit is not reported as cut off by it.
    if (s.next >= maxFrames && !s.ended) {
      limitHit = true;
      quit();
    }
  }
};

bool ranksAbove(const ReplayRecord& a, const ReplayRecord& b) {
  return a.score > b.score || (a.score == b.score && a.level > b.level);
}

}  // namespace

int runVerifier(const VerifyOptions& options) {
  json verdict;
  const int fd = ::open(options.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "zevheadless: cannot read %s: %s\n", options.path.c_str(), std::strerror(errno));
    return 2;
  }
  auto snapshot = std::make_shared<RunSnapshot>();
  // Loaded before the lockdown, after which this file could no longer be opened. Its status is
  // judged further down, once the replay and the rules are known to be good.
  const int32_t snapshotStatus = options.snapshotPath.empty() ? STATUS_OK : loadSnapshot(options.snapshotPath, *snapshot);
  // The data the game reads; nothing else may be opened from here on.
  std::vector<std::string> data;
  for (const char* name : {ARCHIVE_FILE_NAME, STAGE_MAP_FILE, SONG_FILE_NAME}) data.push_back(findDataFile(name).path);
  const SandboxReport sandbox = lockDown(data);
  if (!sandbox.problem.empty()) std::fprintf(stderr, "zevheadless: sandbox: %s\n", sandbox.problem.c_str());
  verdict["sandbox"] = {{"landlock", sandbox.landlockAbi}, {"seccomp", sandbox.seccomp}};
  std::signal(SIGXCPU, onCpuLimit);

  std::vector<uint8_t> bytes;
  struct stat info {};
  // Refuses a large regular file before reading it. Pipes and the like have no useful size here,
  // so the loop below counts as well.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > options.maxBytes)
    return refuse(verdict, "too-large", "larger than " + std::to_string(options.maxBytes) + " bytes");
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(verdict, "unreadable", std::strerror(errno));
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    // Checked after each chunk, so at most 65536 bytes beyond the limit are ever held.
    if (bytes.size() > options.maxBytes)
      return refuse(verdict, "too-large", "larger than " + std::to_string(options.maxBytes) + " bytes");
  }
  ::close(fd);

  auto board = std::make_unique<Board>();
  auto game = std::make_unique<GameData>();
  Replay& replay = board->replay.replay;
  const int32_t status = decodeReplay(bytes, replay);
  if (status != STATUS_OK) {
    // The magic is looked at only when four bytes exist. It separates a foreign file from a replay
    // that is damaged, cut short or too new.
    const bool ours = bytes.size() >= 4 && std::memcmp(bytes.data(), REPLAY_MAGIC, 4) == 0;
    const char* reason = !ours                            ? "not-a-replay"
                         : status == STATUS_UNSUPPORTED   ? "later-version"
                         : status == STATUS_READ_FAILED   ? "cut-short"
                                                          : "damaged";
    return refuse(verdict, reason, replayStatusText(status));
  }
  verdict["replay_frames"] = replay.frames.size();
  verdict["start"] = replay.start == ReplayStart::TITLE_FIRE ? "title" : "game-top";
  if (!replay.hasRules) return refuse(verdict, "no-rules", "made before replays named the rules they were played under");
  RulesIdentity mine;
  if (installedRules(mine) != STATUS_OK)
    return refuse(verdict, "no-data", "the verifier cannot read the game's data (zev.dat, zev.map, zev.ixm)");
  verdict["rules"] = rulesJson(replay.rules);
  if (!(mine == replay.rules)) {
    verdict["verifier_rules"] = rulesJson(mine);
    return refuse(verdict, "other-rules",
                  "played under other rules (" + rulesText(replay.rules) + ") than this verifier's (" + rulesText(mine) +
                      ")");
  }

  if (!options.snapshotPath.empty()) {
    if (snapshotStatus != STATUS_OK)
      return refuse(verdict, "bad-snapshot", fileFailureText(options.snapshotPath, snapshotStatus));
    if (const std::string why = snapshotMismatch(*snapshot, replay, mine); !why.empty())
      return refuse(verdict, "other-snapshot", why);
    // Read before the next line moves the snapshot away.
    verdict["from_frame"] = snapshot->frameCounter;
    board->replay.resumeFrom = std::move(snapshot);
  }
  board->replay.mode = ReplayMode::PLAY;
  board->musicSilenced = true;
  game->savesBackup = false;
  // The shift binds tighter than the mask, so this takes one byte of the flags, a count from 0 to
  // 255.
  setJoystickCount(static_cast<int>(replay.flags >> REPLAY_PADS_SHIFT & 0xFF));
  Watch watch;
  watch.board = board.get();
  watch.maxFrames = options.maxFrames;
  // The hook refers to the local watch, so it has to be removed on both ways out of gameMain.
  setPumpHook([&watch] { watch.onPump(); });
  try {
    gameMain(*board, *game);
  } catch (const std::bad_alloc&) {
    setPumpHook(nullptr);
    return refuse(verdict, "memory-limit", "the memory ran out");
  }
  setPumpHook(nullptr);

  const ReplaySession& s = board->replay;
  if (!s.began || watch.neverBegan)
    return refuse(verdict, "no-start", "the game did not start; its data is missing or damaged");
  verdict["verdict"] = "played";
  verdict["stopped"] = watch.limitHit ? "frame-limit" : s.ended ? "end-of-replay" : "quit";
  verdict["frames"] = s.next;
  verdict["games"] = s.finishedGames.size();
  verdict["trace"] = hex64(watch.hash);
  // An index equal to the size means no game chosen yet. The comparison is strict, so of two equal
  // records the earlier game stays.
  std::size_t best = s.finishedGames.size();
  for (std::size_t i = 0; i < s.finishedGames.size(); ++i)
    if (best == s.finishedGames.size() || ranksAbove(s.finishedGames[i].record, s.finishedGames[best].record)) best = i;
  if (best < s.finishedGames.size()) {
    const ReplayRecord& r = s.finishedGames[best].record;
    // A negative level marks the hidden mode: -12 is reported as level 12 with hidden true.
    verdict["record"] = {{"score", r.score},
                         {"level", r.level < 0 ? -int32_t{r.level} : int32_t{r.level}},
                         {"hidden", r.level < 0},
                         {"character", r.character},
                         {"frame", s.finishedGames[best].frames}};
    // If a game ended after the last pump that counted, it has no entry of its own and the final
    // hash stands in.
    verdict["record_trace"] = hex64(best < watch.gameHashes.size() ? watch.gameHashes[best] : watch.hash);
  } else {
    verdict["record"] = nullptr;
  }
  print(verdict);
  return 0;
}

}  // namespace zev::headless
