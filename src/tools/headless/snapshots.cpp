/*
 * Writes snapshots while a replay plays and checks one before a replay resumes from it.
 * SnapshotTaker::onFrame saves the state every so many frames; resumeFromSnapshot loads such a
 * file, has snapshotMismatch compare it with the replay already in the board, and hands it over
 * through board.replay.resumeFrom.
 */
#include "tools/headless/snapshots.h"

#include <cstdio>
#include <memory>

#include "app/rules_identity.h"
#include "common/status.h"
#include "core/board.h"
#include "core/run_snapshot.h"
#include "files/file_layer.h"

namespace zev::headless {

void SnapshotTaker::onFrame(const Board& board, long frame) {
  // Testing every first keeps the remainder from dividing by zero. With every at 600, frames 0,
  // 600 and 1200 qualify.
  if (every <= 0 || frame % every != 0 || !board.game || board.paused || board.replay.mode != ReplayMode::PLAY)
    return;
  const std::string path = folder + "/snapshot-" + std::to_string(frame) + ".zsn";
  if (const int32_t status = saveSnapshot(path, takeSnapshot(board, *board.game, rules)); status != STATUS_OK) {
    std::fprintf(stderr, "zevheadless: %s\n", fileFailureText(path, status).c_str());
    failed = true;
  }
}

std::string snapshotMismatch(const RunSnapshot& snapshot, const Replay& replay, const RulesIdentity& rules) {
  if (snapshot.replayCheck != replayCheck(replay) || snapshot.replayEntries != replay.frames.size())
    return "it was taken of another replay";
  if (!(rules == snapshot.rules)) return "it was taken under other rules (" + rulesText(snapshot.rules) + ")";
  return {};
}

std::string resumeFromSnapshot(Board& board, const std::string& path) {
  auto snapshot = std::make_shared<RunSnapshot>();
  const int32_t status = loadSnapshot(path, *snapshot);
  if (status == STATUS_UNSUPPORTED) return path + ": a snapshot of a later version";
  if (status != STATUS_OK) return fileFailureText(path, status);
  RulesIdentity mine;
  installedRules(mine);
  if (const std::string why = snapshotMismatch(*snapshot, board.replay.replay, mine); !why.empty())
    return path + ": " + why;
  // Set after the checks have passed, so a refused snapshot leaves the board as it was.
  board.replay.resumeFrom = std::move(snapshot);
  return {};
}

}  // namespace zev::headless
