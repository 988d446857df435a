/*
 * Gathers the state of a running game into one record, turns that record into bytes and back, and
 * puts it into a board again. takeSnapshot and restoreSnapshot deal with the live objects,
 * encodeSnapshot and decodeSnapshot with the bytes, and the file functions only wrap the latter
 * two. Writing and reading share visitSnapshot, so the order of the fixed fields cannot differ
 * between them. A CRC-32 over everything before it closes the bytes.
 */
#include "core/run_snapshot.h"

#include <cstring>
#include <type_traits>

#include "common/crc32.h"
#include "common/field_bytes.h"
#include "common/status.h"
#include "core/board.h"
#include "files/file_layer.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/game_state_bytes.h"

namespace zev {
namespace {

// Bits of the single flags byte that putGame writes and getGame reads.
constexpr uint8_t ENDED = 0x01;
constexpr uint8_t GAME_RANKED = 0x02;

// Every field after the magic and the version, in the order of the bytes.
template <class V, class S>
void visitSnapshot(V& v, S& s) {
  // The rules travel as a block of bytes. The writer has to fill it before v.bytes and the reader
  // can decode it only afterwards, so each visitor compiles just its own half.
  uint8_t rules[REPLAY_RULES_SIZE] = {};
  if constexpr (std::is_same_v<V, FieldWriter>) encodeRules(s.rules, rules);
  v.bytes(rules);
  if constexpr (std::is_same_v<V, FieldReader>) s.rules = decodeRules(rules);
  v.num(s.replayCheck, 0, UINT32_MAX);
  v.num(s.replayEntries, 0, REPLAY_MAX_FRAMES);
  // The limit is the entry count read just above, so these two lines cannot change places: with
  // 600 entries, 601 taken is out of range. pausedFrames leans on frameCounter in the same way.
  v.num(s.replayNext, 0, s.replayEntries);
  v.num(s.replayEnded, 0, 1);
  v.num(s.frameCounter, 0, UINT32_MAX);
  v.num(s.pausedFrames, 0, s.frameCounter);
  v.num(s.previousHeld, 0, UINT32_MAX);
  v.num(s.previousRawButtons, 0, UINT32_MAX);
  v.num(s.rawButtons, 0, UINT32_MAX);
  v.num(s.rawX, -1, 1);
  v.num(s.rawY, -1, 1);
  v.num(s.inputMode, 0, 1);
  v.num(s.playbackIndex, 0, PLAYBACK_FRAMES);
}

// Writes 4 + 2 + 1 + 1 + 4 = 12 bytes. decodeSnapshot divides by that size, so a new field here
// must change the divisor there as well as getGame.
void putGame(FieldWriter& w, const FinishedGame& f) {
  w.num(f.record.score);
  w.num(f.record.level);
  w.num(f.record.character);
  w.num(static_cast<uint8_t>((f.record.ended ? ENDED : 0) | (f.record.ranked ? GAME_RANKED : 0)));
  w.num(static_cast<uint32_t>(f.frames));
}

FinishedGame getGame(FieldReader& r, uint32_t entries) {
  FinishedGame f;
  uint8_t flags = 0;
  uint32_t frames = 0;
  r.num(f.record.score, 0, UINT32_MAX);
  r.num(f.record.level, INT16_MIN, INT16_MAX);
  r.num(f.record.character, 0, 255);
  // Only 1 and 3 can come from putGame for an ended game, and the range from 1 to 3 turns away a
  // byte of 0 or one with higher bits set.
  r.num(flags, ENDED, ENDED | GAME_RANKED);  // a finished game has ended
  r.num(frames, 0, entries);
  f.record.ended = flags & ENDED;
  f.record.ranked = flags & GAME_RANKED;
  f.frames = frames;
  return f;
}

}  // namespace

// The whole replay is encoded anew on each call, so the cost grows with its length.
uint32_t replayCheck(const Replay& replay) { return crc32(encodeReplay(replay)); }

// The random generator and the backup data get no fields of their own: they travel inside the
// encoded game, from where restoreSnapshot copies them to the board and the game data.
RunSnapshot takeSnapshot(const Board& board, const Game& game, const RulesIdentity& rules) {
  RunSnapshot s;
  const ReplaySession& session = board.replay;
  s.rules = rules;
  s.replayCheck = replayCheck(session.replay);
  s.replayEntries = static_cast<uint32_t>(session.replay.frames.size());
  s.replayNext = static_cast<uint32_t>(session.next);
  s.replayEnded = session.ended;
  s.frameCounter = board.frameCounter;
  s.pausedFrames = board.pausedFrames;
  const Input& in = board.input;
  s.previousHeld = in.previousHeld;
  s.previousRawButtons = in.previousRawButtons;
  s.rawButtons = in.rawButtons;
  s.rawX = static_cast<int8_t>(in.rawX);
  s.rawY = static_cast<int8_t>(in.rawY);
  s.inputMode = static_cast<uint8_t>(in.inputMode);
  s.playbackIndex = in.playbackIndex;
  s.finishedGames = session.finishedGames;
  s.game = encodeGameState(game);
  return s;
}

int32_t restoreSnapshot(Board& board, GameData& data, Game& game, const RunSnapshot& s) {
  // The only step that can fail comes first; all that follows is plain assignment. The session
  // must already hold the replay the snapshot belongs to, since neither replayCheck nor the rules
  // are compared here.
  if (const int32_t status = decodeGameState(s.game, game); status != STATUS_OK) return status;
  board.random = game.random;
  data.backupData = game.backup;
  ReplaySession& session = board.replay;
  session.next = s.replayNext;
  session.ended = s.replayEnded;
  session.finishedGames = s.finishedGames;
  board.frameCounter = s.frameCounter;
  board.pausedFrames = s.pausedFrames;
  Input& in = board.input;
  in.previousHeld = s.previousHeld;
  in.previousRawButtons = s.previousRawButtons;
  in.rawButtons = s.rawButtons;
  in.rawX = s.rawX;
  in.rawY = s.rawY;
  in.inputMode = s.inputMode;
  in.playbackIndex = s.playbackIndex;
  return STATUS_OK;
}

std::vector<uint8_t> encodeSnapshot(const RunSnapshot& s) {
  FieldWriter w;
  w.bytes(SNAPSHOT_MAGIC);
  w.num(SNAPSHOT_VERSION);
  // Reserved, and read back as 0 only. It brings the opening part to 4 + 2 + 2 = 8 bytes, the
  // least that decodeSnapshot accepts.
  w.num(uint16_t{0});
  visitSnapshot(w, s);
  w.num(static_cast<uint32_t>(s.finishedGames.size()));
  for (const FinishedGame& f : s.finishedGames) putGame(w, f);
  w.num(static_cast<uint32_t>(s.game.size()));
  w.bytes(s.game);
  // The sum is worked out before num appends it, so it covers every byte but its own four.
  w.num(crc32(w.out));
  return std::move(w.out);
}

int32_t decodeSnapshot(std::span<const uint8_t> bytes, RunSnapshot& snapshot) {
  if (bytes.size() < 8) return STATUS_READ_FAILED;
  if (std::memcmp(bytes.data(), SNAPSHOT_MAGIC, 4) != 0) return STATUS_BAD_FORMAT;
  FieldReader r;
  r.in = bytes;
  r.at = 4;
  uint16_t version = 0, reserved = 0;
  // The full range is let through, so that a later version gets its own status instead of counting
  // as a bad value.
  r.num(version, 0, UINT16_MAX);
  if (version > SNAPSHOT_VERSION) return STATUS_UNSUPPORTED;
  if (version < 1) return STATUS_BAD_FORMAT;
  r.num(reserved, 0, 0);
  // Filled apart from the caller's snapshot, which is replaced only after the last check.
  RunSnapshot s;
  visitSnapshot(r, s);
  uint32_t games = 0;
  // Each finished game takes 12 bytes: a count beyond the bytes left is no snapshot's.
  r.num(games, 0, (bytes.size() - r.at) / 12);
  // Stops at the first value out of range; the checks at the end then give the status.
  for (uint32_t i = 0; r.ok && i < games; ++i) s.finishedGames.push_back(getGame(r, s.replayEntries));
  uint32_t gameBytes = 0;
  r.num(gameBytes, 0, UINT32_MAX);
  const std::span<const uint8_t> game = r.take(gameBytes);
  s.game.assign(game.begin(), game.end());
  // Noted before the check value is read, so that the sum below covers the same bytes as in
  // encodeSnapshot.
  const std::size_t checked = r.at;
  uint32_t check = 0;
  r.num(check, 0, UINT32_MAX);
  // Running out of bytes is tested first, so a file cut short is reported as such and not as a bad
  // format. Bytes left over after the check value are a bad format too.
  if (r.ended) return STATUS_READ_FAILED;
  if (!r.ok || r.at != bytes.size()) return STATUS_BAD_FORMAT;
  if (check != crc32(bytes.first(checked))) return STATUS_BAD_PARAMETER;
  snapshot = std::move(s);
  return STATUS_OK;
}

int32_t saveSnapshot(const std::string& path, const RunSnapshot& snapshot) {
  return replaceFileContents(path, encodeSnapshot(snapshot));
}

int32_t loadSnapshot(const std::string& path, RunSnapshot& snapshot) {
  std::vector<uint8_t> bytes;
  // The limit asked for is one byte above the largest snapshot, 1048577, so that a longer file can
  // be told from one of exactly 1048576 bytes.
  if (const int32_t status = readWholeFile(path, bytes, SNAPSHOT_MAX_BYTES + 1); status != 0) return status;
  if (bytes.size() > SNAPSHOT_MAX_BYTES) return STATUS_BAD_FORMAT;
  return decodeSnapshot(bytes, snapshot);
}

}  // namespace zev
