#pragma once
// Snapshots of a replay being played (--snapshot-every N, into --snapshots FOLDER), and a
// replay played on from one of them (--from-snapshot FILE).

#include <string>

#include "game/replay.h"

namespace zev {
struct Board;
struct RunSnapshot;
}

namespace zev::headless {

struct SnapshotTaker {
  long every = 0;  // frames between snapshots; 0: none
  std::string folder = ".";
  RulesIdentity rules;  // the data this run plays under
  bool failed = false;

  // In the pump of every presented frame: a snapshot of the game being played when the frame is
  // a multiple of every, written as FOLDER/snapshot-FRAME.zsn.
  void onFrame(const Board& board, long frame);
};

// Whether a snapshot was taken of this replay under these rules: an empty string, or why not.
std::string snapshotMismatch(const RunSnapshot& snapshot, const Replay& replay, const RulesIdentity& rules);

// Sets up the board's replay, already loaded, to be played on from the snapshot at path. An
// empty string, or what is wrong: a file that is no snapshot, one of another replay, one taken
// under other data.
std::string resumeFromSnapshot(Board& board, const std::string& path);

}  // namespace zev::headless
