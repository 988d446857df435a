// The ranking on a PostgreSQL server, for a site that runs more than one server process or
// machine: the same table as the SQLite file, reached through libpq. Each server thread borrows
// a connection of its own; statements are prepared once per connection and take their values
// only as parameters.
#include <libpq-fe.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/status.h"
#include "tools/rankd/connection_pool.h"
#include "tools/rankd/form_token.h"
#include "tools/rankd/ranking_store.h"
#include "tools/rankd/postgres_schema.h"
#include "tools/rankd/replay_files.h"

namespace zev::rankd {
namespace {

// readEntry takes these by position, counted from the column it is told to start at, so the order
// here and the offsets there have to change together. The password's hash is left out, so an entry
// read back carries no password.
#define ENTRY_COLUMNS "id, start_digit, name, score, level, hidden, character_code, entered_at, proven"
// readProof reads these by number, 0 for id up to 20 for the entry's id. A column put in the
// middle shifts all that follow it; add one at the end, or renumber there too. A proof without an
// entry gives 0 as its last column.
#define PROOF_COLUMNS                                                                                           \
  "id, key, state, start_digit, name, score, level, hidden, character_code, replay_sha256, submitted_at, "   \
  "finished_at, reason, attempts, claim, frames, replay_ended, replay_score, replay_level, replay_character, " \
  "COALESCE(entry_id, 0)"
// Every transaction that changes the entries tells the servers listening here, so that what
// they made from the entries is made again; the notice goes out when it commits.
#define CHANGED_CHANNEL "zevrankd_entries"
// Stands in the SELECT list over the rows just added, so it runs once for a new row and not at all
// when the insert met a conflict.
#define TELL_CHANGED "pg_notify('" CHANGED_CHANNEL "', '')"
// The database's own clock in milliseconds: every server's leases run by the same one.
#define NOW_MS "(EXTRACT(EPOCH FROM clock_timestamp()) * 1000)::BIGINT"

// The name is both the statement's name on the server and its key in Connection::prepared, so two
// different texts must not share one. The value array given to run needs `parameters` elements,
// and so does `types` unless it is empty, because libpq reads that many from either.
struct Query {
  std::string name;
  std::string sql;
  int parameters;
  std::vector<Oid> types = {};  // empty: the server infers them
};

// Gives back one row when the entry is new and none when its hash is already there. addEntry tells
// the two cases apart by the number of rows, not by an error.
const Query INSERT_ENTRY = {
    "insert_entry",
    "WITH added AS (INSERT INTO entries (password_hash, name, score, level, hidden, character_code, entered_at, "
    "start_digit) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (password_hash) DO NOTHING RETURNING id) "
    "SELECT id, " TELL_CHANGED " FROM added",
    8};
const Query FIND_ENTRY = {"find_entry", "SELECT " ENTRY_COLUMNS " FROM entries WHERE password_hash = $1", 1};
// Counts the entries ahead, in the same order as listQuery: higher score first, then lower id.
// With 900 (id 4), 700 (id 2) and 700 (id 7) in one list, the entry with id 7 has two ahead of it.
const Query PLACE_OF = {"place_of",
                        "SELECT COUNT(*) FROM entries WHERE proven = $3 AND (score > $1 OR (score = $1 AND id < $2))",
                        3};

const Query ENTERED = {"entered", "SELECT 1 FROM entries WHERE password_hash = $1", 1};
// The conflict clause names no column, so a clash on any unique column gives no row instead of an
// error that would abort the transaction. submitIn then has to find out which clash it was.
const Query ADD_PROOF = {
    "add_proof",
    "INSERT INTO proofs (key, state, password_hash, name, score, level, hidden, character_code, replay_sha256, "
    "submitted_at, start_digit) VALUES ($1, 0, $2, $3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT DO NOTHING "
    "RETURNING id",
    10};
const Query ADD_REPLAY = {"add_replay", "INSERT INTO replays (proof_id, bytes) VALUES ($1, $2)", 2, {20, 17}};
// State 3 is a refused or abandoned proof; its replay does not count as taken and may be handed in
// again.
const Query SAME_REPLAY = {"same_replay", "SELECT 1 FROM proofs WHERE replay_sha256 = $1 AND state <> 3", 1};
const Query FIND_PROOF = {"find_proof", "SELECT " PROOF_COLUMNS " FROM proofs WHERE key = $1", 1};
const Query PROOF_BY_ID = {"proof_by_id", "SELECT " PROOF_COLUMNS " FROM proofs WHERE id = $1", 1, {20}};
const Query PROOF_OF_ENTRY = {"proof_of_entry",
                              "SELECT " PROOF_COLUMNS " FROM proofs WHERE entry_id = $1 AND state = 2", 1, {20}};
// Ids give the queue's order, since CLAIM takes the lowest first. A proof whose lease ran out is
// not counted, though CLAIM may take it up again before this one.
const Query WAITING_BEFORE = {"waiting_before", "SELECT COUNT(*) FROM proofs WHERE state = 0 AND id < $1", 1, {20}};
// Proofs whose workers died too often are given up, and their replays with them.
const Query ABANDON = {
    "abandon",
    "WITH gone AS (UPDATE proofs SET state = 3, reason = $1, finished_at = $2 WHERE state = 1 AND lease_until < " NOW_MS
    " AND attempts >= $3 RETURNING id, key) , bytes AS (DELETE FROM replays WHERE proof_id IN (SELECT id FROM gone)) "
    "SELECT key FROM gone",
    3};
// The oldest proof that waits or whose lease ran out; another server's claim skips it.
const Query CLAIM = {
    "claim",
    "WITH next AS (SELECT id FROM proofs WHERE state = 0 OR (state = 1 AND lease_until < " NOW_MS
    ") ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) UPDATE proofs p SET state = 1, claim = p.claim + 1, "
    "attempts = p.attempts + 1, worker = $1, lease_until = " NOW_MS " + $2 FROM next WHERE p.id = next.id "
    "RETURNING p.id",
    2,
    {25, 20}};
const Query READ_REPLAY = {"read_replay", "SELECT bytes FROM replays WHERE proof_id = $1", 1, {20}};
// CLAIM raises the claim number whenever it hands out a proof, so the number tells the present
// holder from an earlier one. A worker holding claim 4 whose proof was taken again finds 5 in the
// row and updates nothing. A lease that ran out can still be renewed as long as nobody took the
// proof or gave it up.
const Query RENEW = {"renew",
                     "UPDATE proofs SET lease_until = " NOW_MS " + $3 WHERE id = $1 AND claim = $2 AND state = 1", 3,
                     {20, 20, 20}};
// The same test as in RENEW, but it also locks the row until the transaction ends. Between this
// check and ANSWER no other server can claim the proof or abandon it.
const Query HOLD = {"hold", "SELECT 1 FROM proofs WHERE id = $1 AND claim = $2 AND state = 1 FOR UPDATE", 2, {20, 20}};
// The entry takes its password's hash and the record from the proof's row.
const Query ADD_PROVEN = {
    "add_proven",
    "WITH added AS (INSERT INTO entries (password_hash, start_digit, name, score, level, hidden, character_code, "
    "entered_at, proven, game_hash) SELECT password_hash, start_digit, name, score, level, hidden, character_code, "
    "submitted_at, true, $2 FROM proofs WHERE id = $1 ON CONFLICT DO NOTHING RETURNING id) "
    "SELECT id, " TELL_CHANGED " FROM added",
    2,
    {20, 25}};
const Query SAME_GAME = {"same_game", "SELECT 1 FROM entries WHERE game_hash = $1", 1};
// Does not test the claim itself, so it belongs in the transaction that HOLD opened the way for.
// An entry id of 0 is stored as NULL.
const Query ANSWER = {"answer",
                      "UPDATE proofs SET state = $2, reason = $3, finished_at = $4, frames = $5, replay_ended = $6, "
                      "replay_score = $7, replay_level = $8, replay_character = $9, entry_id = NULLIF($10, 0) "
                      "WHERE id = $1",
                      10,
                      {20, 21, 25, 20, 20, 16, 20, 23, 23, 20}};
// Succeeds without deleting anything when the replays are kept in a folder, so finishProof need
// not tell the two cases apart here.
const Query DROP_REPLAY = {"drop_replay", "DELETE FROM replays WHERE proof_id = $1", 1, {20}};

// The count and the page in one statement, so that both come from the same snapshot; the outer
// row is there even when the page is empty. One text for each combination of the filters, so
// that each can use its index: $1 offset, $2 character, $3 hidden, $4 limit, declared even when
// a text leaves one out.
Query listQuery(const RankingFilter& filter) {
  // A condition that always holds, so that each filter can be appended with AND whether or not
  // another came before it.
  std::string where = " WHERE true";
  if (filter.character != 0) where += " AND character_code = $2";
  if (filter.mode != ModeFilter::ALL) where += " AND hidden = $3";
  if (filter.list != EntryList::ALL) where += " AND proven = $5";
  // The types have to be given: when a text leaves out $2, $3 or $5, the server has nothing to
  // infer that parameter's type from and would refuse to prepare it.
  constexpr Oid INT8 = 20, INT4 = 23, BOOL = 16;  // PostgreSQL's fixed type numbers
  // One digit for each filter keeps the eight texts apart on a connection. A character with both
  // modes and one chosen list gives list_entries_101. The filters' values stay out of the name, as
  // they come in as parameters.
  return {"list_entries_" + std::to_string(filter.character != 0) + std::to_string(filter.mode != ModeFilter::ALL) +
              std::to_string(filter.list != EntryList::ALL),
          "SELECT t.total, e.* FROM (SELECT COUNT(*) AS total FROM entries" + where +
              ") t LEFT JOIN LATERAL (SELECT " ENTRY_COLUMNS " FROM entries" + where +
              " ORDER BY score DESC, id LIMIT $4 OFFSET $1) e ON true ORDER BY e.score DESC, e.id",
          5,
          {INT8, INT4, BOOL, INT4, BOOL}};
}

// `prepared` mirrors what the server knows in this one session, so it must live and die with
// `conn`; a new connection starts with an empty set. PQfinish accepts null, so an object that
// never got a connection can be destroyed too.
struct Connection {
  PGconn* conn = nullptr;
  std::set<std::string> prepared;
  ~Connection() { PQfinish(conn); }
  // A connection that broke (the server restarted, the network went) is closed, and the next
  // operation opens a fresh one.
  bool healthy() const { return PQstatus(conn) == CONNECTION_OK; }
};

// Frees the result at the end of the scope. Pointers from PQgetvalue point into it and end with
// it. run overwrites `r` without clearing it, so give each call a fresh Result.
struct Result {
  PGresult* r = nullptr;
  ~Result() { PQclear(r); }
};

// Works on results in text form. libpq returns an empty string for NULL, which becomes 0 here.
int64_t number(const PGresult* r, int row, int column) {
  return std::strtoll(PQgetvalue(r, row, column), nullptr, 10);
}

// `first` is the column where ENTRY_COLUMNS begins: 0 in find, 1 in listEntries, where the total
// comes before it.
void readEntry(const PGresult* r, int row, int first, RankingEntry& e) {
  e.id = number(r, row, first);
  e.startDigit = static_cast<int>(number(r, row, first + 1));
  e.name = std::string(PQgetvalue(r, row, first + 2), static_cast<size_t>(PQgetlength(r, row, first + 2)));
  e.score = static_cast<uint32_t>(number(r, row, first + 3));
  e.level = static_cast<int16_t>(number(r, row, first + 4));
  // In text form a boolean is "t" or "f"; NULL is empty and so reads as false.
  e.hidden = PQgetvalue(r, row, first + 5)[0] == 't';
  e.character = static_cast<uint8_t>(number(r, row, first + 6));
  e.enteredAt = number(r, row, first + 7);
  e.proven = PQgetvalue(r, row, first + 8)[0] == 't';
}

bool flag(const PGresult* r, int row, int column) { return PQgetvalue(r, row, column)[0] == 't'; }

// Reads row 0 without looking whether it exists, so callers check the number of rows first.
// Columns still NULL, as before a proof is answered, come out as 0, false or an empty text.
void readProof(const PGresult* r, Proof& p) {
  auto text = [r](int column) { return std::string(PQgetvalue(r, 0, column), static_cast<size_t>(PQgetlength(r, 0, column))); };
  p.id = number(r, 0, 0);
  p.key = text(1);
  p.state = static_cast<ProofState>(number(r, 0, 2));
  p.entry.startDigit = static_cast<int>(number(r, 0, 3));
  p.entry.name = text(4);
  p.entry.score = static_cast<uint32_t>(number(r, 0, 5));
  p.entry.level = static_cast<int16_t>(number(r, 0, 6));
  p.entry.hidden = flag(r, 0, 7);
  p.entry.character = static_cast<uint8_t>(number(r, 0, 8));
  p.replaySha256 = text(9);
  p.submittedAt = number(r, 0, 10);
  // The table has no separate time of entry for a proof; ADD_PROVEN likewise writes submitted_at
  // into the entry's entered_at.
  p.entry.enteredAt = p.submittedAt;
  p.finishedAt = number(r, 0, 11);
  p.reason = text(12);
  p.attempts = static_cast<int32_t>(number(r, 0, 13));
  p.claim = number(r, 0, 14);
  p.frames = number(r, 0, 15);
  p.replayEnded = flag(r, 0, 16);
  p.replayScore = static_cast<uint32_t>(number(r, 0, 17));
  p.replayLevel = static_cast<int16_t>(number(r, 0, 18));
  p.replayCharacter = static_cast<uint8_t>(number(r, 0, 19));
  p.entry.id = number(r, 0, 20);
  p.entry.proven = p.state == ProofState::PROVEN;
  // The columns hold no password, so it is made again from the entry. This has to stay below the
  // lines that fill in the record.
  p.entry.password = passwordOf(p.entry);
  // Not in the row; findProof counts it afterwards for a proof that is still queued.
  p.waitingBefore = 0;
}

// Operations borrow a connection for their own duration and fail when the pool has none to give.
// open has to succeed first, since it reads the key that password lookups hash with. `version_` is
// shared by the request threads, which raise it after their own changes, and the listener, which
// raises it for notices.
class PostgresStore final : public RankingStore {
 public:
  // Both the pool's opener and the listener keep `this`, so the store must stay at one address;
  // openPostgresStore holds it by pointer.
  PostgresStore(std::string url, const StoreOptions& options)
      : url_(std::move(url)),
        replayFolder_(options.replayFolder),
        pool_(options.connections, [this](std::string& error) { return connect(error); }) {}

  // The flag goes first, so that the listener sees it when the pipe wakes it. The pipe is closed
  // only after the join, because the listener polls it until it ends. After an open that failed
  // early the descriptors are still -1 and there is no thread to join.
  ~PostgresStore() override {
    stopping_ = true;
    if (stopPipe_[1] >= 0) {
      // Nobody reads the byte, so every later poll on the pipe returns at once as well. If the
      // write fails, the listener still notices the flag when its poll times out.
      [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], "x", 1);
    }
    if (listener_.joinable()) listener_.join();
    for (int fd : stopPipe_)
      if (fd >= 0) ::close(fd);
  }

  int32_t open(std::string& error) {
    std::unique_ptr<Connection> c = pool_.acquire(error);
    if (!c) return STATUS_FAILED;
    description_ = std::string("PostgreSQL database ") + PQdb(c->conn) + " on " + PQhost(c->conn) +
                   ":" + PQport(c->conn);
    // Has to come before any operation on passwords: it fills `passwordKey_`, without which the
    // hashes would not match those in the table.
    int32_t status = postgres_schema::migrate(c->conn, passwordKey_, error);
    pool_.release(std::move(c));
    if (status != STATUS_OK) return status;
    // Made before the thread starts, since the listener polls its reading end from the first round
    // on.
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
      error = "no pipe for the listener";
      return STATUS_FAILED;
    }
    listener_ = std::thread([this] { listen(); });
    return STATUS_OK;
  }

  // A caller may keep what it made from the entries for as long as this returns true with the same
  // number. False means that changes could be missed at the moment, so nothing kept may be used.
  bool rankingVersion(uint64_t& version) override {
    if (!listening_.load()) return false;
    version = version_.load();
    return true;
  }

  // `existing` is filled only when `added` comes back false; the entry's new id is set only when
  // it is true.
  int32_t addEntry(RankingEntry& entry, bool& added, RankingEntry& existing) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    const std::string hash = passwordHash(passwordKey_, entry.password);
    std::string score = std::to_string(entry.score), level = std::to_string(entry.level),
                character = std::to_string(entry.character), at = std::to_string(entry.enteredAt),
                digit = std::to_string(entry.startDigit);
    const char* values[] = {hash.c_str(), entry.name.c_str(), score.c_str(), level.c_str(),
                            entry.hidden ? "true" : "false", character.c_str(), at.c_str(), digit.c_str()};
    Result r;
    if (!run(lease, INSERT_ENTRY, values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    if (PQntuples(r.r) == 1) {
      added = true;
      entry.id = number(r.r, 0, 0);
      // Raised at once rather than when the notice arrives, so this server's next request already
      // sees the change. Its own notice raises the number again later, which costs no more than
      // making things anew once more.
      ++version_;
      return STATUS_OK;
    }
    added = false;
    bool found = false;
    // The conflict says that the hash is there, so not finding it now is treated as a failure and
    // not as an answer.
    if (find(lease, hash, found, existing) != STATUS_OK || !found) return STATUS_FAILED;
    return STATUS_OK;
  }

  int32_t findEntry(std::string_view password, bool& found, RankingEntry& out) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    return find(lease, passwordHash(passwordKey_, password), found, out);
  }

  int32_t listEntries(const RankingFilter& filter, int64_t offset, int limit,
                      RankingPage& out) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    std::string from = std::to_string(offset), character = std::to_string(filter.character),
                count = std::to_string(limit);
    // All five values are passed whatever the filter is. For a filter set to ALL the text does not
    // mention the parameter, so the "false" here has no effect.
    const char* values[] = {from.c_str(), character.c_str(), filter.mode == ModeFilter::HIDDEN ? "true" : "false",
                            count.c_str(), filter.list == EntryList::PROVEN ? "true" : "false"};
    Result r;
    if (!run(lease, listQuery(filter), values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    out.rows.clear();
    // The total is repeated in each row, so the first is enough. With 30 entries and an offset of
    // 100 there is still one row: it gives a total of 30, and the loop skips it.
    out.total = PQntuples(r.r) > 0 ? number(r.r, 0, 0) : 0;
    for (int row = 0; row < PQntuples(r.r); ++row) {
      // Column 1 is the entry's id, NULL only in the row that stands for an empty page.
      if (PQgetisnull(r.r, row, 1)) continue;
      out.rows.emplace_back();
      readEntry(r.r, row, 1, out.rows.back());
    }
    return STATUS_OK;
  }

  int32_t placeOf(const RankingEntry& entry, int64_t& place) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    std::string score = std::to_string(entry.score), id = std::to_string(entry.id);
    const char* values[] = {score.c_str(), id.c_str(), entry.proven ? "true" : "false"};
    Result r;
    if (!run(lease, PLACE_OF, values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    // The number of entries ahead plus one, so the best entry is in place 1.
    place = number(r.r, 0, 0) + 1;
    return STATUS_OK;
  }

  std::string description() const override { return description_; }

  int32_t submitProof(Proof& proof, std::span<const uint8_t> replay, SubmitOutcome& outcome) override {
    // The callback is the database's part of the submission. It borrows its connection when it is
    // called, not before.
    return submitWithReplayFile(replayFolder_, proof, replay, outcome, [&] {
      Borrowed<Connection> lease(pool_);
      return lease ? submitIn(lease, proof, replay, outcome) : STATUS_FAILED;
    });
  }

  int32_t findProof(std::string_view key, bool& found, Proof& out) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    // libpq takes strings that end in a zero byte, which a string_view does not promise.
    const std::string k(key);
    const char* values[] = {k.c_str()};
    Result r;
    if (!run(lease, FIND_PROOF, values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    found = PQntuples(r.r) == 1;
    if (!found) return STATUS_OK;
    readProof(r.r, out);
    // A second statement with a later snapshot, so the proof may have been claimed in between; the
    // count is a hint for display, not a promise.
    if (out.state == ProofState::QUEUED) {
      const std::string id = std::to_string(out.id);
      const char* ids[] = {id.c_str()};
      Result ahead;
      if (!run(lease, WAITING_BEFORE, ids, ahead, PGRES_TUPLES_OK)) return STATUS_FAILED;
      out.waitingBefore = number(ahead.r, 0, 0);
    }
    return STATUS_OK;
  }

  // Gives up worn-out proofs first and claims second. CLAIM does not look at the number of
  // attempts, so in the other order a proof that had used up its attempts could be handed out once
  // more. An empty queue is a success with `claimed` false.
  int32_t claimProof(std::string_view worker, int64_t leaseMs, bool& claimed, Proof& out,
                     std::vector<uint8_t>& replay) override {
    claimed = false;
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    // This time, in seconds, goes into finished_at only. Leases are compared with the database's
    // clock in milliseconds, so a server whose clock is off does not cut them short.
    const std::string at = std::to_string(std::time(nullptr)), attempts = std::to_string(PROOF_ATTEMPTS);
    const char* given[] = {REASON_ATTEMPTS, at.c_str(), attempts.c_str()};
    Result gone;
    if (!run(lease, ABANDON, given, gone, PGRES_TUPLES_OK)) return STATUS_FAILED;
    // ABANDON deletes replays kept in the table by itself; files have to be removed here, after
    // the statement has taken effect.
    if (!replayFolder_.empty())
      for (int row = 0; row < PQntuples(gone.r); ++row) removeReplayFile(replayFolder_, PQgetvalue(gone.r, row, 0));
    const std::string name(worker), ms = std::to_string(leaseMs);
    const char* values[] = {name.c_str(), ms.c_str()};
    Result taken;
    if (!run(lease, CLAIM, values, taken, PGRES_TUPLES_OK)) return STATUS_FAILED;
    if (PQntuples(taken.r) == 0) return STATUS_OK;
    // Points into `taken`, which therefore has to outlive the next statement.
    const char* ids[] = {PQgetvalue(taken.r, 0, 0)};
    Result proof;
    if (!run(lease, PROOF_BY_ID, ids, proof, PGRES_TUPLES_OK) || PQntuples(proof.r) != 1) return STATUS_FAILED;
    readProof(proof.r, out);
    // The proof is already claimed in the database at this point. When its replay cannot be read,
    // it stays leased until the lease runs out, and the attempt counts toward the limit.
    if (!readReplayIn(lease, out, replay)) return STATUS_FAILED;
    claimed = true;
    return STATUS_OK;
  }

  int32_t renewProof(const Proof& proof, int64_t leaseMs, bool& held) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    const std::string id = std::to_string(proof.id), claim = std::to_string(proof.claim), ms = std::to_string(leaseMs);
    const char* values[] = {id.c_str(), claim.c_str(), ms.c_str()};
    Result r;
    if (!run(lease, RENEW, values, r, PGRES_COMMAND_OK)) return STATUS_FAILED;
    // The number of rows updated, as text: "1" while the claim is still ours, "0" once it is lost.
    // Losing it is not an error.
    held = std::strcmp(PQcmdTuples(r.r), "1") == 0;
    return STATUS_OK;
  }

  // Runs HOLD, the new entry if there is one, and ANSWER in one transaction, so a proof is never
  // marked proven without its entry. If the claim was lost, nothing is written and the call
  // succeeds with `held` false. On success `proof` is read again from the stored row.
  int32_t finishProof(Proof& proof, const ProofAnswer& answer, bool& held) override {
    held = false;
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    if (!plain(lease, "BEGIN")) return STATUS_FAILED;
    const std::string id = std::to_string(proof.id), claim = std::to_string(proof.claim);
    const char* mine[] = {id.c_str(), claim.c_str()};
    Result hold;
    bool ok = run(lease, HOLD, mine, hold, PGRES_TUPLES_OK);
    held = ok && PQntuples(hold.r) == 1;
    std::string reason = answer.reason;
    int64_t entryId = 0;
    if (ok && held && answer.proven) ok = insertProvenIn(lease, proof, answer, entryId, reason);
    if (ok && held) {
      // The state follows the entry and not answer.proven: a proof that held up but whose game or
      // password is already in the ranking has entryId 0 and ends as refused, with the reason from
      // insertProvenIn.
      const std::string state = entryId ? "2" : "3", at = std::to_string(answer.at), frames = std::to_string(answer.frames),
                        score = std::to_string(answer.replayScore), level = std::to_string(answer.replayLevel),
                        character = std::to_string(answer.replayCharacter), entry = std::to_string(entryId);
      const char* values[] = {id.c_str(), state.c_str(), reason.c_str(), at.c_str(), frames.c_str(),
                              answer.replayEnded ? "true" : "false", score.c_str(), level.c_str(), character.c_str(),
                              entry.c_str()};
      Result done;
      ok = run(lease, ANSWER, values, done, PGRES_COMMAND_OK);
      // The replay of a refused proof is not kept.
      const char* ids[] = {id.c_str()};
      Result dropped;
      if (ok && !entryId) ok = run(lease, DROP_REPLAY, ids, dropped, PGRES_COMMAND_OK);
    }
    // A failed statement and a lost claim both end in ROLLBACK, which also frees the row's lock
    // and leaves the connection fit for its next borrower.
    if (!plain(lease, ok && held ? "COMMIT" : "ROLLBACK")) ok = false;
    if (!ok) return STATUS_FAILED;
    if (!held) return STATUS_OK;
    // Only after the commit; raised earlier, another thread could rebuild from the old entries and
    // keep that under the new number.
    if (entryId) ++version_;
    // The file goes after the commit, because a rollback leaves the proof open and a later worker
    // still needs its replay.
    if (!entryId && !replayFolder_.empty()) removeReplayFile(replayFolder_, proof.key);
    const char* ids[] = {id.c_str()};
    Result stored;
    if (!run(lease, PROOF_BY_ID, ids, stored, PGRES_TUPLES_OK) || PQntuples(stored.r) != 1) return STATUS_FAILED;
    readProof(stored.r, proof);
    return STATUS_OK;
  }

  int32_t readReplay(int64_t entryId, bool& found, std::vector<uint8_t>& out) override {
    found = false;
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    const std::string id = std::to_string(entryId);
    const char* ids[] = {id.c_str()};
    Result r;
    if (!run(lease, PROOF_OF_ENTRY, ids, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    // An entry made without a proof has no replay; that is a success with `found` false. A replay
    // that cannot be read gives the same answer.
    if (PQntuples(r.r) != 1) return STATUS_OK;
    Proof proof;
    readProof(r.r, proof);
    found = readReplayIn(lease, proof, out);
    return STATUS_OK;
  }

 private:
  // The other servers' changes, told on a connection of its own. While it is not there (the
  // database went away, or has not answered a ping), nothing is kept: a change could pass
  // unseen. Whatever happened while nobody listened counts as a change.
  void listen() {
    using Clock = std::chrono::steady_clock;
    // A connection can die without the socket telling. With these two times and the poll's half
    // second, a silent one is given up after roughly four to five seconds: about two until the
    // ping goes out and two more waiting for its answer.
    constexpr auto PING_EVERY = std::chrono::seconds(2);
    constexpr auto PING_WAIT = std::chrono::seconds(2);
    // A sleep that the destructor can cut short through the pipe.
    auto pause = [this](int ms) {
      pollfd p{stopPipe_[0], POLLIN, 0};
      poll(&p, 1, ms);
    };
    bool told = false;
    while (!stopping_) {
      PGconn* conn = PQconnectdb(url_.c_str());
      Result listening;
      if (PQstatus(conn) == CONNECTION_OK) {
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        listening.r = PQexec(conn, "LISTEN " CHANGED_CHANNEL);
      }
      // Also catches a failed connection: `listening` is then still null, and libpq reports a null
      // result as a fatal error.
      if (PQresultStatus(listening.r) != PGRES_COMMAND_OK) {
        // One message for each outage, not one for each attempt a second apart; `told` is reset
        // once listening works.
        if (!told) std::fprintf(stderr, "zevrankd: PostgreSQL: cannot listen for changes: %s", PQerrorMessage(conn));
        told = true;
        PQfinish(conn);
        pause(1000);
        continue;
      }
      told = false;
      // Raised before `listening_` is set, so whoever sees true also sees the new number and drops
      // what was kept from before the gap.
      ++version_;
      listening_ = true;
      Clock::time_point pinged = Clock::now();
      bool waiting = false;
      while (!stopping_) {
        pollfd fds[2] = {{PQsocket(conn), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        poll(fds, 2, 500);
        if (fds[1].revents) break;
        // Takes in what has arrived, which PQisBusy and PQnotifies then look at without reading
        // the socket themselves. Failure means that the connection is lost.
        if (fds[0].revents && !PQconsumeInput(conn)) break;
        // Collects the ping's answer up to the closing null, which libpq wants before another
        // query can be sent. Asking PQisBusy first keeps PQgetResult from blocking.
        while (waiting && !PQisBusy(conn)) {
          PGresult* answer = PQgetResult(conn);
          if (!answer) waiting = false;
          PQclear(answer);
        }
        while (PGnotify* note = PQnotifies(conn)) {
          ++version_;
          PQfreemem(note);
        }
        const Clock::time_point now = Clock::now();
        if (waiting && now - pinged > PING_WAIT) break;
        // `pinged` is the time the last ping was sent, and so serves both waits: for its answer
        // while `waiting`, otherwise for the next ping.
        if (!waiting && now - pinged > PING_EVERY) {
          if (!PQsendQuery(conn, "SELECT 1")) break;
          waiting = true;
          pinged = now;
        }
      }
      // Cleared before the connection is closed and a new one sought, so rankingVersion refuses
      // during the whole gap.
      listening_ = false;
      PQfinish(conn);
    }
  }

  // For commands that return no rows, such as BEGIN and COMMIT; a SELECT would count as failed
  // here.
  static bool plain(const Borrowed<Connection>& lease, const char* sql) {
    Result r;
    r.r = PQexec(lease->conn, sql);
    return PQresultStatus(r.r) == PGRES_COMMAND_OK || fail(lease->conn);
  }

  // Being turned away is a success with `outcome` saying why; STATUS_FAILED is kept for the
  // database's own failures.
  int32_t submitIn(const Borrowed<Connection>& lease, Proof& proof, std::span<const uint8_t> replay,
                   SubmitOutcome& outcome) {
    const RankingEntry& e = proof.entry;
    outcome = SubmitOutcome::QUEUED;
    const std::string hash = passwordHash(passwordKey_, e.password);
    const char* password[] = {hash.c_str()};
    Result entered;
    // An early answer outside the transaction. A password entered after this check is still caught
    // when the proof is finished, by the conflict clause of ADD_PROVEN.
    if (!run(lease, ENTERED, password, entered, PGRES_TUPLES_OK)) return STATUS_FAILED;
    if (PQntuples(entered.r) > 0) {
      outcome = SubmitOutcome::SAME_PASSWORD;
      return STATUS_OK;
    }
    if (!plain(lease, "BEGIN")) return STATUS_FAILED;
    const std::string score = std::to_string(e.score), level = std::to_string(e.level),
                      character = std::to_string(e.character), at = std::to_string(proof.submittedAt),
                      digit = std::to_string(e.startDigit);
    const char* values[] = {proof.key.c_str(), hash.c_str(), e.name.c_str(), score.c_str(), level.c_str(),
                            e.hidden ? "true" : "false", character.c_str(), proof.replaySha256.c_str(), at.c_str(),
                            digit.c_str()};
    Result added;
    bool ok = run(lease, ADD_PROOF, values, added, PGRES_TUPLES_OK);
    if (ok && PQntuples(added.r) == 1) {
      proof.id = number(added.r, 0, 0);
      // Without a folder the replay goes into the table in the same transaction, so a queued proof
      // and its bytes appear together or not at all.
      if (replayFolder_.empty()) {
        const std::string id = std::to_string(proof.id);
        const char* keep[] = {id.c_str(), reinterpret_cast<const char*>(replay.data())};
        // The replay may hold zero bytes, so it goes in binary with its length; libpq ignores the
        // length given for the id, which is text.
        const int lengths[] = {0, static_cast<int>(replay.size())};
        const int formats[] = {0, 1};
        Result kept;
        ok = run(lease, ADD_REPLAY, keep, kept, PGRES_COMMAND_OK, lengths, formats);
      }
    } else if (ok) {
      // Taken by a proof still open: the same bytes, or else the same password.
      const char* sha[] = {proof.replaySha256.c_str()};
      Result same;
      ok = run(lease, SAME_REPLAY, sha, same, PGRES_TUPLES_OK);
      outcome = ok && PQntuples(same.r) > 0 ? SubmitOutcome::SAME_REPLAY : SubmitOutcome::SAME_PASSWORD;
    }
    if (!plain(lease, ok ? "COMMIT" : "ROLLBACK")) ok = false;
    return ok ? STATUS_OK : STATUS_FAILED;
  }

  // False means that the database failed. An entry that is already there returns true with
  // `entryId` still 0 and `reason` replaced, from which finishProof makes a refusal.
  static bool insertProvenIn(const Borrowed<Connection>& lease, const Proof& proof, const ProofAnswer& answer,
                             int64_t& entryId, std::string& reason) {
    const std::string id = std::to_string(proof.id);
    const char* values[] = {id.c_str(), answer.gameHash.c_str()};
    Result added;
    if (!run(lease, ADD_PROVEN, values, added, PGRES_TUPLES_OK)) return false;
    if (PQntuples(added.r) == 1) {
      entryId = number(added.r, 0, 0);
      return true;
    }
    const char* gameHash[] = {answer.gameHash.c_str()};
    Result game;
    if (!run(lease, SAME_GAME, gameHash, game, PGRES_TUPLES_OK)) return false;
    // ADD_PROVEN gives no row for either clash. If no entry has this game's hash, it must have
    // been the password's.
    reason = PQntuples(game.r) > 0 ? REASON_SAME_GAME : REASON_SAME_PASSWORD;
    return true;
  }

  bool readReplayIn(const Borrowed<Connection>& lease, const Proof& proof, std::vector<uint8_t>& out) const {
    if (!replayFolder_.empty()) return readReplayFile(replayFolder_, proof.key, out) == STATUS_OK;
    const std::string id = std::to_string(proof.id);
    const char* ids[] = {id.c_str()};
    Result r;
    // The final 1 asks for a binary result, so the bytes can be copied as they are; in text form
    // they would arrive escaped.
    if (!run(lease, READ_REPLAY, ids, r, PGRES_TUPLES_OK, nullptr, nullptr, 1) || PQntuples(r.r) != 1) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(PQgetvalue(r.r, 0, 0));
    out.assign(bytes, bytes + PQgetlength(r.r, 0, 0));
    return true;
  }

  std::unique_ptr<Connection> connect(std::string& error) const {
    auto c = std::make_unique<Connection>();
    c->conn = PQconnectdb(url_.c_str());
    // The message belongs to the connection, so it is copied into `error` before `c` closes it on
    // the way out.
    if (!c->conn || PQstatus(c->conn) != CONNECTION_OK) {
      error = c->conn ? PQerrorMessage(c->conn) : "out of memory";
      while (!error.empty() && error.back() == '\n') error.pop_back();
      return nullptr;
    }
    // Notices ("already exists, skipping") are not errors and would clutter the request log.
    PQsetNoticeProcessor(c->conn, [](void*, const char*) {}, nullptr);
    return c;
  }

  // Text values, unless lengths and formats say otherwise (1: binary); the result in text unless
  // resultFormat is 1.
  static bool run(const Borrowed<Connection>& lease, const Query& q, const char* const* values, Result& r,
                  ExecStatusType expected, const int* lengths = nullptr, const int* formats = nullptr,
                  int resultFormat = 0) {
    Connection& c = *lease;
    // Prepared at its first use on this connection. The name is noted only after success, so a
    // failed attempt is made again next time. PostgreSQL keeps prepared statements through a
    // rollback, so the set stays right even when the transaction around it is undone.
    if (!c.prepared.count(q.name)) {
      Result p;
      p.r = PQprepare(c.conn, q.name.c_str(), q.sql.c_str(), q.parameters, q.types.empty() ? nullptr : q.types.data());
      if (PQresultStatus(p.r) != PGRES_COMMAND_OK) return fail(c.conn);
      c.prepared.insert(q.name);
    }
    r.r = PQexecPrepared(c.conn, q.name.c_str(), q.parameters, values, lengths, formats, resultFormat);
    // `expected` is PGRES_TUPLES_OK for a statement that returns rows, even none, and
    // PGRES_COMMAND_OK for one without RETURNING or SELECT. The wrong one turns a success into a
    // failure.
    return PQresultStatus(r.r) == expected || fail(c.conn);
  }

  static bool fail(PGconn* conn) {
    // No line end in the format, as libpq's messages bring their own.
    std::fprintf(stderr, "zevrankd: PostgreSQL: %s", PQerrorMessage(conn));
    return false;
  }

  // Takes the hash, not the password. No such entry is a success with `found` false and `out`
  // untouched.
  static int32_t find(const Borrowed<Connection>& lease, const std::string& passwordHash, bool& found,
                      RankingEntry& out) {
    const char* values[] = {passwordHash.c_str()};
    Result r;
    if (!run(lease, FIND_ENTRY, values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    found = PQntuples(r.r) == 1;
    if (found) readEntry(r.r, 0, 0, out);
    return STATUS_OK;
  }

  std::string url_;
  std::string replayFolder_;
  std::string description_;
  FormKey passwordKey_{};  // of the passwords' hashes, kept in the database
  ConnectionPool<Connection> pool_;
  std::atomic<uint64_t> version_{1};
  std::atomic<bool> listening_{false};
  std::atomic<bool> stopping_{false};
  // The listener polls the first; the destructor writes to the second.
  int stopPipe_[2] = {-1, -1};
  std::thread listener_;
};

}  // namespace

// `out` is set only on success. On failure the half-opened store is destroyed here, and `error`
// tells why.
int32_t openPostgresStore(const std::string& url, const StoreOptions& options, std::unique_ptr<RankingStore>& out,
                          std::string& error) {
  auto store = std::make_unique<PostgresStore>(url, options);
  if (store->open(error) != STATUS_OK) return STATUS_FAILED;
  out = std::move(store);
  return STATUS_OK;
}

}  // namespace zev::rankd
