// The ranking in an embedded SQLite file: WAL mode so that readers never wait for the writer,
// synchronous=FULL so that an entry the server has confirmed survives a crash of the machine,
// not only of the process. Each server thread borrows a connection of its own from a pool;
// writers of this process take turns instead of sleeping in SQLite's busy handler, which waits
// in whole milliseconds.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/status.h"
#include "tools/rankd/connection_pool.h"
#include "tools/rankd/form_token.h"
#include "tools/rankd/ranking_store.h"
#include "tools/rankd/replay_files.h"
#include "tools/rankd/sqlite_file.h"

namespace zev::rankd {
namespace {

// How long SQLite retries when another connection holds the lock it needs, 5 seconds, before the
// call fails as busy. Writers that do not go through the entry queue, and other processes, meet
// here.
constexpr int BUSY_TIMEOUT_MS = 5000;
// How often the file is asked whether another process wrote to it.
constexpr auto FOREIGN_WRITES_EVERY = std::chrono::milliseconds(20);

// readRow() reads these by position, from id as 0 to proven as 8. A column added or moved here has
// to be changed there as well.
const char* const COLUMNS = "id, start_digit, name, score, level, hidden, character_code, entered_at, proven";
// The same bond with findProofIn(), from id as 0 to entry_id as 20.
const char* const PROOF_COLUMNS =
    "id, key, state, start_digit, name, score, level, hidden, character_code, replay_sha256, submitted_at, "
    "finished_at, reason, attempts, claim, frames, replay_ended, replay_score, replay_level, replay_character, "
    "entry_id";

// Filters pick one of eight fixed texts; the values themselves are bound.
std::string whereClause(const RankingFilter& filter) {
  // Each condition starts with " AND", and substr(4) cuts the first one off: character and mode
  // give " WHERE character_code = ?2 AND hidden = ?3". The numbers are fixed per condition, with
  // ?4 and ?5 left for the limit and offset of listIn(), so bindFilter() need not count which are
  // present.
  std::string where;
  if (filter.character != 0) where += " AND character_code = ?2";
  if (filter.mode != ModeFilter::ALL) where += " AND hidden = ?3";
  if (filter.list != EntryList::ALL) where += " AND proven = ?6";
  return where.empty() ? "" : " WHERE" + where.substr(4);
}

// Wall clock time, since leases are stored in the file and compared by other processes, for which
// a steady clock would mean nothing. Leases are in milliseconds, while claimProof() stores
// finished_at in seconds: 1700000000500 becomes 1700000000.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A connection keeps its statements prepared; each is reset when the operation ends.
struct Connection {
  // The statements belong to this connection and are finalized before it closes. Being keyed by
  // their SQL text, they stay until then, so values must be bound and not written into the text,
  // or the map would grow with each new value.
  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements;
  ~Connection() {
    for (auto& [sql, s] : statements) sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }
  // Answers without asking SQLite, so an operation that failed does not mark its connection.
  bool healthy() const { return true; }
};

// Borrows a prepared statement from its connection and gives it back reset; it does not finalize
// it. A statement left in the middle of its rows would keep its read transaction open, and the
// bindings often point to strings of the caller that are about to go. Declare it after the
// Borrowed connection, so that it is reset before the connection returns to the pool. Two alive
// with the same SQL on one connection would share one handle.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    if (handle) {
      sqlite3_reset(handle);
      sqlite3_clear_bindings(handle);
    }
  }
};

// Three kinds of state are shared between threads: the pool, where a connection belongs to one
// thread at a time; the queue of entries under queueMutex_; and the watching connection under
// watchMutex_. Proofs carry their state as a number: 0 waiting, 1 claimed by a worker, 2 proven, 3
// refused.
class SqliteStore final : public RankingStore {
 public:
  // The pool calls back into this object to make connections, and connect() reads path_, which is
  // therefore declared before pool_.
  SqliteStore(std::string path, const StoreOptions& options)
      : path_(std::move(path)),
        replayFolder_(options.replayFolder),
        pool_(options.connections, [this](std::string& error) { return connect(error); }) {}

  // Must finish before other threads get the store: it writes passwordKey_ and dataVersion_
  // without a lock. The rights come before the first connection, the check before the steps that
  // write.
  int32_t open(std::string& error) {
    if (sqlite_file::prepare(path_, error) != STATUS_OK) return STATUS_FAILED;
    std::unique_ptr<Connection> c = pool_.acquire(error);
    if (!c) return STATUS_FAILED;
    int32_t status = sqlite_file::check(c->db, path_, error);
    if (status == STATUS_OK) status = sqlite_file::migrate(c->db, passwordKey_, error);
    pool_.release(std::move(c));
    if (status == STATUS_OK) {
      // The watching connection is kept out of the pool because data_version can be compared only
      // with earlier answers of the same connection. The first answer is taken now, after the
      // migration, so that later ones are measured from here.
      watch_ = connect(error);
      if (!watch_ || !readDataVersion(dataVersion_)) return STATUS_FAILED;
    }
    return status;
  }

  bool rankingVersion(uint64_t& version) override {
    // Another server on the same file: its commits change the file's data version, which is
    // asked for now and then. This server's own commits count at once.
    const int64_t now = Clock::now().time_since_epoch().count();
    // At most one question in 20 ms, however many requests ask for the version.
    if (now - lastPoll_.load(std::memory_order_relaxed) >= std::chrono::nanoseconds(FOREIGN_WRITES_EVERY).count()) {
      // Whoever does not get the lock goes on with the present version instead of waiting, as
      // another thread is asking already.
      std::unique_lock<std::mutex> lock(watchMutex_, std::try_to_lock);
      if (lock.owns_lock()) {
        lastPoll_ = now;
        int64_t seen = 0;
        // SQLite changes this number for a commit by any other connection, including those of the
        // pool, and for writes to proofs too. So a new version means that the ranking may have
        // changed, not that it has.
        if (readDataVersion(seen) && seen != dataVersion_) {
          dataVersion_ = seen;
          ++version_;
        }
      }
    }
    version = version_.load();
    return true;
  }

  // Entries commit in groups: whoever finds no commit under way writes every entry waiting
  // at that moment in one transaction, so that one synchronous commit confirms them all and a
  // burst of entries does not queue up behind one disk flush each.
  int32_t addEntry(RankingEntry& entry, bool& added, RankingEntry& existing) override {
    {
      // A password sent again needs no write.
      Borrowed<Connection> c(pool_);
      // The borrowed connection goes back at the end of this block, so that threads waiting for
      // their batch hold none of the pool.
      bool found = false;
      if (!c || find(*c, passwordHash(passwordKey_, entry.password), found, existing) != STATUS_OK) return STATUS_FAILED;
      if (found) {
        added = false;
        return STATUS_OK;
      }
    }
    // Lives on this thread's stack while the queue and the writing thread point to it. That holds
    // because the loop below is not left before `done` is set.
    PendingEntry mine{&entry, passwordHash(passwordKey_, entry.password), &added, &existing};
    std::unique_lock<std::mutex> lock(queueMutex_);
    queue_.push_back(&mine);
    // Example: A arrives alone and writes its batch. B and C queue up meanwhile and wait. A
    // finishes and wakes both; the first to get the lock, say B, takes B and C in one batch, and C
    // then finds itself done.
    while (!mine.done) {
      if (writing_) {
        written_.wait(lock);
        continue;
      }
      writing_ = true;
      std::vector<PendingEntry*> batch;
      // Empties the queue in the same move, so entries arriving from now on wait for the next
      // batch. The lock is released during the disk write, or they could not even queue up.
      batch.swap(queue_);
      lock.unlock();
      {
        Borrowed<Connection> c(pool_);
        // Without a connection each entry keeps the STATUS_FAILED it started with.
        if (c) writeBatch(*c, batch);
      }
      lock.lock();
      // Raised before anyone is told of the result, so that a caller whose entry is confirmed does
      // not get the old version number afterwards. A failed batch raises it as well, which costs
      // readers no more than a needless refresh.
      ++version_;
      for (PendingEntry* p : batch) p->done = true;
      writing_ = false;
      // All are woken, as each waits for its own flag, and one of those not yet written has to
      // become the next writer.
      written_.notify_all();
    }
    return mine.status;
  }

  // Looks up by the hash under passwordKey_, since the table has no password text. Not found is
  // STATUS_OK with `found` false, and `out` is then left as it was.
  int32_t findEntry(std::string_view password, bool& found, RankingEntry& out) override {
    Borrowed<Connection> c(pool_);
    return c ? find(*c, passwordHash(passwordKey_, password), found, out) : STATUS_FAILED;
  }

  int32_t listEntries(const RankingFilter& filter, int64_t offset, int limit,
                      RankingPage& out) override {
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    std::string where = whereClause(filter);
    // One read transaction, so that the count and the rows see the same table.
    if (sqlite3_exec(c->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(c->db);
    // In WAL mode the first SELECT fixes what the transaction sees, so a commit between the count
    // and the rows does not show. The statements of listIn() are reset when it returns, before the
    // COMMIT, which also closes the transaction after a failure.
    int32_t status = listIn(*c, where, filter, offset, limit, out);
    sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
    return status;
  }

  // Counts the entries ahead and adds one, among proven or unproven entries according to the entry
  // itself. Equal scores go by the smaller id, as in the order of listIn(): with 900 (id 4), 900
  // (id 7) and 500 (id 2), entry 7 has one ahead and place 2.
  int32_t placeOf(const RankingEntry& entry, int64_t& place) override {
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    Statement count;
    if (!prepare(*c, "SELECT COUNT(*) FROM entries WHERE proven = ?3 AND (score > ?1 OR (score = ?1 AND id < ?2))",
                 count))
      return fail(c->db);
    sqlite3_bind_int64(count.handle, 1, entry.score);
    sqlite3_bind_int64(count.handle, 2, entry.id);
    sqlite3_bind_int(count.handle, 3, entry.proven ? 1 : 0);
    if (sqlite3_step(count.handle) != SQLITE_ROW) return fail(c->db);
    place = sqlite3_column_int64(count.handle, 0) + 1;
    return STATUS_OK;
  }

  std::string description() const override { return "SQLite database " + path_; }

  int32_t submitProof(Proof& proof, std::span<const uint8_t> replay, SubmitOutcome& outcome) override {
    const std::string hash = passwordHash(passwordKey_, proof.entry.password);
    // The connection is borrowed inside the callback, so it is held for the database part alone.
    return submitWithReplayFile(replayFolder_, proof, replay, outcome, [&] {
      Borrowed<Connection> c(pool_);
      return c ? submitIn(*c, proof, hash, replay, outcome) : STATUS_FAILED;
    });
  }

  int32_t findProof(std::string_view key, bool& found, Proof& out) override {
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    // The proof and the number before it are read in one transaction; otherwise a worker could
    // claim proofs between the two, and the number would not fit the state.
    if (sqlite3_exec(c->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(c->db);
    int32_t status = findProofIn(*c, "key = ?1", std::string(key), found, out);
    if (status == STATUS_OK && found && out.state == ProofState::QUEUED) {
      Statement ahead;
      // Proofs are taken in order of id, so the smaller ids still waiting are those ahead: with 3,
      // 5 and 8 waiting, proof 8 has 2 before it. Claimed ones are not counted.
      if (!prepare(*c, "SELECT COUNT(*) FROM proofs WHERE state = 0 AND id < ?1", ahead)) {
        status = fail(c->db);
      } else {
        sqlite3_bind_int64(ahead.handle, 1, out.id);
        if (sqlite3_step(ahead.handle) == SQLITE_ROW)
          out.waitingBefore = sqlite3_column_int64(ahead.handle, 0);
        else
          status = fail(c->db);
      }
    }
    sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
    return status;
  }

  // Gives the oldest available proof to a worker for `leaseMs`. `claimed` false with STATUS_OK
  // means that there is nothing to do.
  int32_t claimProof(std::string_view worker, int64_t leaseMs, bool& claimed, Proof& out,
                     std::vector<uint8_t>& replay) override {
    claimed = false;
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    const int64_t now = nowMs();
    std::vector<std::string> abandoned;
    // The write lock is taken before looking, so two workers cannot pick the same row.
    if (!begin(*c)) return fail(c->db);
    bool ok = true;
    {
      // Proofs whose workers died too often are given up.
      Statement dead;
      // The keys are collected first and the rows changed after this statement is reset, so the
      // table is not altered while it is being read.
      ok = prepare(*c, "SELECT key FROM proofs WHERE state = 1 AND lease_until < ?1 AND attempts >= ?2", dead);
      if (ok) {
        sqlite3_bind_int64(dead.handle, 1, now);
        sqlite3_bind_int(dead.handle, 2, PROOF_ATTEMPTS);
        while (sqlite3_step(dead.handle) == SQLITE_ROW)
          abandoned.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(dead.handle, 0)));
      }
    }
    for (const std::string& key : abandoned) ok = ok && refuseIn(*c, "key = ?1", key, REASON_ATTEMPTS, now / 1000);
    int64_t id = 0;
    if (ok) {
      Statement next;
      // Waiting proofs and those whose lease ran out compete by id, so an interrupted one comes
      // back ahead of newer ones. Those given up above have state 3 by now and do not match.
      ok = prepare(*c,
                   "SELECT id FROM proofs WHERE state = 0 OR (state = 1 AND lease_until < ?1) ORDER BY id LIMIT 1",
                   next);
      if (ok) {
        sqlite3_bind_int64(next.handle, 1, now);
        const int rc = sqlite3_step(next.handle);
        // 0 stays for "none", as the ids SQLite assigns here start at 1.
        if (rc == SQLITE_ROW) id = sqlite3_column_int64(next.handle, 0);
        ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
      }
    }
    if (ok && id) {
      Statement take;
      // The raised claim number tells one holder from the next. If a worker with claim 1 lets its
      // lease run out and another takes the proof as claim 2, the first no longer matches in
      // renewProof() and finishProof().
      ok = prepare(*c,
                   "UPDATE proofs SET state = 1, claim = claim + 1, attempts = attempts + 1, worker = ?2, "
                   "lease_until = ?3 WHERE id = ?1",
                   take);
      if (ok) {
        sqlite3_bind_int64(take.handle, 1, id);
        sqlite3_bind_text(take.handle, 2, worker.data(), static_cast<int>(worker.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(take.handle, 3, now + leaseMs);
        ok = sqlite3_step(take.handle) == SQLITE_DONE;
      }
      bool found = false;
      // Read after the UPDATE, so that `out` carries the new claim number the worker has to show
      // later.
      ok = ok && findProofIn(*c, "id = ?1", std::to_string(id), found, out) == STATUS_OK && found;
      ok = ok && readReplayIn(*c, out, replay);
      claimed = ok;
    }
    if (!end(*c, ok)) claimed = false;
    if (!ok) return fail(c->db);
    if (!replayFolder_.empty())
      for (const std::string& key : abandoned) removeReplayFile(replayFolder_, key);
    return STATUS_OK;
  }

  // Prolongs the lease from now, not from its old end. An expired lease can still be renewed as
  // long as nobody else has claimed the proof, because the claim number decides and not the time.
  int32_t renewProof(const Proof& proof, int64_t leaseMs, bool& held) override {
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    Statement renew;
    if (!prepare(*c, "UPDATE proofs SET lease_until = ?3 WHERE id = ?1 AND claim = ?2 AND state = 1", renew))
      return fail(c->db);
    sqlite3_bind_int64(renew.handle, 1, proof.id);
    sqlite3_bind_int64(renew.handle, 2, proof.claim);
    sqlite3_bind_int64(renew.handle, 3, nowMs() + leaseMs);
    if (sqlite3_step(renew.handle) != SQLITE_DONE) return fail(c->db);
    // No row changed means the proof was claimed anew or finished; that is an answer, not an
    // error.
    held = sqlite3_changes(c->db) == 1;
    return STATUS_OK;
  }

  // Stores the outcome if the worker still holds the claim. Check, entry and new state share one
  // transaction, so there is no proven proof without its entry and no entry without its proof.
  // `proof` is read anew at the end.
  int32_t finishProof(Proof& proof, const ProofAnswer& answer, bool& held) override {
    held = false;
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    if (!begin(*c)) return fail(c->db);
    bool ok = true;
    {
      Statement mine;
      ok = prepare(*c, "SELECT 1 FROM proofs WHERE id = ?1 AND claim = ?2 AND state = 1", mine);
      if (ok) {
        sqlite3_bind_int64(mine.handle, 1, proof.id);
        sqlite3_bind_int64(mine.handle, 2, proof.claim);
        const int rc = sqlite3_step(mine.handle);
        held = rc == SQLITE_ROW;
        ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
      }
    }
    // A copy, because insertProvenIn() replaces the reason when the entry cannot be taken.
    std::string reason = answer.reason;
    int64_t entryId = 0;
    if (ok && held && answer.proven) ok = insertProvenIn(*c, proof, answer, entryId, reason);
    if (ok && held) {
      Statement done;
      ok = prepare(*c,
                   "UPDATE proofs SET state = ?2, reason = ?3, finished_at = ?4, frames = ?5, replay_ended = ?6, "
                   "replay_score = ?7, replay_level = ?8, replay_character = ?9, entry_id = ?10 WHERE id = ?1",
                   done);
      if (ok) {
        sqlite3_bind_int64(done.handle, 1, proof.id);
        // The entry decides, not the worker's answer: a replay proven correctly but already in the
        // ranking leaves entryId 0 and ends as refused.
        sqlite3_bind_int(done.handle, 2, entryId ? 2 : 3);
        sqlite3_bind_text(done.handle, 3, reason.data(), static_cast<int>(reason.size()), SQLITE_STATIC);
        sqlite3_bind_int64(done.handle, 4, answer.at);
        sqlite3_bind_int64(done.handle, 5, answer.frames);
        sqlite3_bind_int(done.handle, 6, answer.replayEnded ? 1 : 0);
        sqlite3_bind_int64(done.handle, 7, answer.replayScore);
        sqlite3_bind_int(done.handle, 8, answer.replayLevel);
        sqlite3_bind_int(done.handle, 9, answer.replayCharacter);
        if (entryId)
          sqlite3_bind_int64(done.handle, 10, entryId);
        else
          sqlite3_bind_null(done.handle, 10);
        ok = sqlite3_step(done.handle) == SQLITE_DONE;
      }
      // The replay of a refused proof is not kept.
      if (ok && !entryId) ok = deleteReplayIn(*c, proof.id);
    }
    // A lost claim is rolled back too, and end() then answers true, so it goes on to the plain
    // return with `held` false.
    if (!end(*c, ok && held)) ok = false;
    if (!ok) return fail(c->db);
    if (!held) return STATUS_OK;
    // Only a new entry changes the ranking, and it counts after the commit, when readers can see
    // it.
    if (entryId) ++version_;
    // The file goes after the commit: a rollback could bring the row back, but not the file.
    if (!entryId && !replayFolder_.empty()) removeReplayFile(replayFolder_, proof.key);
    bool found = false;
    return findProofIn(*c, "id = ?1", std::to_string(proof.id), found, proof);
  }

  // Entries that came in without a proof have no row here and are simply not found. A replay that
  // cannot be read is reported in the same way.
  int32_t readReplay(int64_t entryId, bool& found, std::vector<uint8_t>& out) override {
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    found = false;
    Proof proof;
    if (findProofIn(*c, "entry_id = ?1 AND state = 2", std::to_string(entryId), found, proof) != STATUS_OK)
      return STATUS_FAILED;
    if (!found) return STATUS_OK;
    found = readReplayIn(*c, proof, out);
    return STATUS_OK;
  }

 private:
  // ?1 to ?7: the entry's password hash, name, score, level, mode, character and when it came;
  // ?10 the password's start digit.
  static void bindEntry(sqlite3_stmt* s, const RankingEntry& e, const std::string& passwordHash, int64_t enteredAt) {
    sqlite3_bind_text(s, 1, passwordHash.data(), static_cast<int>(passwordHash.size()), SQLITE_STATIC);
    // Number 10 because submitIn() uses 8 and 9 for the key and the replay's hash. The strings are
    // bound without a copy and must live until the statement is reset.
    sqlite3_bind_int(s, 10, e.startDigit);
    sqlite3_bind_text(s, 2, e.name.data(), static_cast<int>(e.name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 3, e.score);
    sqlite3_bind_int(s, 4, e.level);
    sqlite3_bind_int(s, 5, e.hidden ? 1 : 0);
    sqlite3_bind_int(s, 6, e.character);
    sqlite3_bind_int64(s, 7, enteredAt);
  }

  // IMMEDIATE asks for the write lock at the start, where the busy timeout applies. A transaction
  // that began by reading could find later that it can no longer become a writer.
  static bool begin(Connection& c) { return sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
  // Commits what went well, rolls back the rest; false when the commit fails.
  static bool end(Connection& c, bool commit) {
    // A failed COMMIT falls through to the ROLLBACK, so the connection does not go back to the
    // pool with a transaction open. A rollback that was asked for counts as success.
    if (commit && sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return !commit;
  }

  // Puts a proof in the queue, or says in `outcome` why not. A duplicate is a normal answer with
  // STATUS_OK.
  int32_t submitIn(Connection& c, Proof& proof, const std::string& passwordHash, std::span<const uint8_t> replay,
                   SubmitOutcome& outcome) {
    if (!begin(c)) return fail(c.db);
    const RankingEntry& e = proof.entry;
    bool ok = true;
    outcome = SubmitOutcome::QUEUED;
    {
      Statement entered;
      // The indexes of proofs do not cover the entries table, so a password already ranked is
      // looked for separately, under the same write lock as the INSERT.
      ok = prepare(c, "SELECT 1 FROM entries WHERE password_hash = ?1", entered);
      if (ok) {
        sqlite3_bind_text(entered.handle, 1, passwordHash.data(), static_cast<int>(passwordHash.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(entered.handle);
        if (rc == SQLITE_ROW) outcome = SubmitOutcome::SAME_PASSWORD;
        ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
      }
    }
    if (ok && outcome == SubmitOutcome::QUEUED) {
      Statement add;
      // The unique indexes do the checking: one for a replay in any proof not refused, one for a
      // password in a proof still waiting or claimed. A refused proof is outside both, so its
      // replay and password may be sent again.
      ok = prepare(c,
                   "INSERT INTO proofs (password_hash, name, score, level, hidden, character_code, submitted_at, key, "
                   "state, replay_sha256, start_digit) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10) "
                   "ON CONFLICT DO NOTHING",
                   add);
      if (ok) {
        bindEntry(add.handle, e, passwordHash, proof.submittedAt);
        sqlite3_bind_text(add.handle, 8, proof.key.data(), static_cast<int>(proof.key.size()), SQLITE_STATIC);
        sqlite3_bind_text(add.handle, 9, proof.replaySha256.data(), static_cast<int>(proof.replaySha256.size()),
                          SQLITE_STATIC);
        ok = sqlite3_step(add.handle) == SQLITE_DONE;
      }
      // DO NOTHING ends in DONE as well, so the number of changed rows tells whether the row was
      // added.
      if (ok && sqlite3_changes(c.db) == 1) {
        proof.id = sqlite3_last_insert_rowid(c.db);
        // With a folder set the bytes belong in a file there; without one they go into the table,
        // in the same transaction as the proof's row.
        if (replayFolder_.empty()) {
          Statement keep;
          ok = prepare(c, "INSERT INTO replays (proof_id, bytes) VALUES (?1, ?2)", keep);
          if (ok) {
            sqlite3_bind_int64(keep.handle, 1, proof.id);
            sqlite3_bind_blob64(keep.handle, 2, replay.data(), replay.size(), SQLITE_STATIC);
            ok = sqlite3_step(keep.handle) == SQLITE_DONE;
          }
        }
      } else if (ok) {
        // Taken by a proof still open: the same bytes, or else the same password.
        Statement same;
        // Looks for the replay first, so a submission that repeats both replay and password is
        // reported as the same replay.
        ok = prepare(c, "SELECT 1 FROM proofs WHERE replay_sha256 = ?1 AND state <> 3", same);
        if (ok) {
          sqlite3_bind_text(same.handle, 1, proof.replaySha256.data(), static_cast<int>(proof.replaySha256.size()),
                            SQLITE_STATIC);
          const int rc = sqlite3_step(same.handle);
          outcome = rc == SQLITE_ROW ? SubmitOutcome::SAME_REPLAY : SubmitOutcome::SAME_PASSWORD;
          ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        }
      }
    }
    if (!end(c, ok)) ok = false;
    return ok ? STATUS_OK : fail(c.db);
  }

  // The entry takes its password's hash and the record from the proof's row.
  bool insertProvenIn(Connection& c, const Proof& proof, const ProofAnswer& answer, int64_t& entryId,
                      std::string& reason) {
    // Copies from the stored row instead of `proof`, so what is ranked is what was submitted. ON
    // CONFLICT covers both unique columns, password_hash and game_hash.
    Statement add;
    if (!prepare(c,
                 "INSERT INTO entries (password_hash, start_digit, name, score, level, hidden, character_code, "
                 "entered_at, proven, game_hash) SELECT password_hash, start_digit, name, score, level, hidden, "
                 "character_code, submitted_at, 1, ?8 FROM proofs WHERE id = ?1 ON CONFLICT DO NOTHING",
                 add))
      return false;
    sqlite3_bind_int64(add.handle, 1, proof.id);
    sqlite3_bind_text(add.handle, 8, answer.gameHash.data(), static_cast<int>(answer.gameHash.size()), SQLITE_STATIC);
    if (sqlite3_step(add.handle) != SQLITE_DONE) return false;
    if (sqlite3_changes(c.db) == 1) {
      entryId = sqlite3_last_insert_rowid(c.db);
      return true;
    }
    // Finds out which of the two was taken. entryId stays 0, from which finishProof() makes a
    // refusal with this reason; true here means that the question was answered.
    Statement game;
    if (!prepare(c, "SELECT 1 FROM entries WHERE game_hash = ?1", game)) return false;
    sqlite3_bind_text(game.handle, 1, answer.gameHash.data(), static_cast<int>(answer.gameHash.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(game.handle);
    reason = rc == SQLITE_ROW ? REASON_SAME_GAME : REASON_SAME_PASSWORD;
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
  }

  // `where` is used in two statements, the second after the UPDATE. It must therefore not depend
  // on what the UPDATE changes: "key = ?1" still finds the row, while a condition on state might
  // not. A replay kept as a file is left to the caller.
  bool refuseIn(Connection& c, const char* where, const std::string& value, const char* reason, int64_t at) {
    Statement refuse;
    if (!prepare(c, std::string("UPDATE proofs SET state = 3, reason = ?2, finished_at = ?3 WHERE ") + where, refuse))
      return false;
    sqlite3_bind_text(refuse.handle, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    sqlite3_bind_text(refuse.handle, 2, reason, -1, SQLITE_STATIC);
    sqlite3_bind_int64(refuse.handle, 3, at);
    if (sqlite3_step(refuse.handle) != SQLITE_DONE) return false;
    Statement gone;
    if (!prepare(c, std::string("DELETE FROM replays WHERE proof_id IN (SELECT id FROM proofs WHERE ") + where + ")",
                 gone))
      return false;
    sqlite3_bind_text(gone.handle, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    return sqlite3_step(gone.handle) == SQLITE_DONE;
  }

  // Having nothing to delete is success too, as is the case when replays are kept as files.
  static bool deleteReplayIn(Connection& c, int64_t proofId) {
    Statement gone;
    if (!prepare(c, "DELETE FROM replays WHERE proof_id = ?1", gone)) return false;
    sqlite3_bind_int64(gone.handle, 1, proofId);
    return sqlite3_step(gone.handle) == SQLITE_DONE;
  }

  bool readReplayIn(Connection& c, const Proof& proof, std::vector<uint8_t>& out) {
    if (!replayFolder_.empty()) return readReplayFile(replayFolder_, proof.key, out) == STATUS_OK;
    Statement read;
    if (!prepare(c, "SELECT bytes FROM replays WHERE proof_id = ?1", read)) return false;
    sqlite3_bind_int64(read.handle, 1, proof.id);
    if (sqlite3_step(read.handle) != SQLITE_ROW) return false;
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(read.handle, 0));
    // Copied because SQLite's pointer is valid only until `read` is reset at the end of this
    // method.
    out.assign(bytes, bytes + sqlite3_column_bytes(read.handle, 0));
    return true;
  }

  // `where` is one of this file's fixed texts with the value as ?1 (SQLite compares it by type
  // affinity, so an id given as text still matches).
  static int32_t findProofIn(Connection& c, const char* where, const std::string& value, bool& found, Proof& out) {
    // The text around `where` is fixed, so each connection keeps one prepared statement per
    // condition.
    Statement select;
    if (!prepare(c, std::string("SELECT ") + PROOF_COLUMNS + " FROM proofs WHERE " + where, select)) return fail(c.db);
    sqlite3_bind_text(select.handle, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(select.handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(c.db);
    found = rc == SQLITE_ROW;
    if (!found) return STATUS_OK;
    sqlite3_stmt* s = select.handle;
    auto text = [s](int column) {
      const unsigned char* v = sqlite3_column_text(s, column);
      // The length comes from SQLite and not from a terminator, and is asked for after the text,
      // as the conversion to text can change it. NULL gives an empty string.
      return std::string(v ? reinterpret_cast<const char*>(v) : "", static_cast<size_t>(sqlite3_column_bytes(s, column)));
    };
    out.id = sqlite3_column_int64(s, 0);
    out.key = text(1);
    out.state = static_cast<ProofState>(sqlite3_column_int(s, 2));
    out.entry.startDigit = sqlite3_column_int(s, 3);
    out.entry.name = text(4);
    // Read as 64 bits before narrowing: a score of 3000000000 fits uint32_t but not the signed int
    // of sqlite3_column_int.
    out.entry.score = static_cast<uint32_t>(sqlite3_column_int64(s, 5));
    out.entry.level = static_cast<int16_t>(sqlite3_column_int(s, 6));
    out.entry.hidden = sqlite3_column_int(s, 7) != 0;
    out.entry.character = static_cast<uint8_t>(sqlite3_column_int(s, 8));
    out.replaySha256 = text(9);
    out.submittedAt = sqlite3_column_int64(s, 10);
    out.entry.enteredAt = out.submittedAt;
    out.finishedAt = sqlite3_column_int64(s, 11);
    out.reason = text(12);
    out.attempts = sqlite3_column_int(s, 13);
    out.claim = sqlite3_column_int64(s, 14);
    out.frames = sqlite3_column_int64(s, 15);
    out.replayEnded = sqlite3_column_int(s, 16) != 0;
    out.replayScore = static_cast<uint32_t>(sqlite3_column_int64(s, 17));
    out.replayLevel = static_cast<int16_t>(sqlite3_column_int(s, 18));
    out.replayCharacter = static_cast<uint8_t>(sqlite3_column_int(s, 19));
    // NULL, as in a proof without an entry, reads as 0.
    out.entry.id = sqlite3_column_int64(s, 20);
    out.entry.proven = out.state == ProofState::PROVEN;
    // Passwords are not stored, so the text is made again from the record. This has to come after
    // the entry's fields above are filled.
    out.entry.password = passwordOf(out.entry);
    // findProof() puts the real number in afterwards for a waiting proof.
    out.waitingBefore = 0;
    return STATUS_OK;
  }

  std::unique_ptr<Connection> connect(std::string& error) const {
    auto c = std::make_unique<Connection>();
    // NOMUTEX turns off SQLite's own locking of the connection, so one thread at a time may use
    // it. The pool sees to that for its connections, watchMutex_ for the watching one.
    int rc = sqlite3_open_v2(path_.c_str(), &c->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still gives a handle, which holds the message; the destructor of
      // Connection closes it on return.
      error = path_ + ": " + (c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc));
      return nullptr;
    }
    // Set before the journal mode below, which may itself have to wait for a lock.
    sqlite3_busy_timeout(c->db, BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(c->db, 1);
    std::string journal;
    auto readMode = [](void* to, int, char** values, char**) {
      *static_cast<std::string*>(to) = values[0] ? values[0] : "";
      return 0;
    };
    // SQLite can answer this with the mode it kept instead of an error, so the answer is compared
    // too.
    if (sqlite3_exec(c->db, "PRAGMA journal_mode=WAL", readMode, &journal, nullptr) != SQLITE_OK ||
        journal != "wal") {
      error = path_ + ": cannot switch to WAL mode: " + sqlite3_errmsg(c->db);
      return nullptr;
    }
    // Both settings belong to the connection and not to the file, so each new one has to set them.
    if (sqlite3_exec(c->db, "PRAGMA synchronous=FULL; PRAGMA trusted_schema=OFF", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
      error = path_ + ": " + sqlite3_errmsg(c->db);
      return nullptr;
    }
    return c;
  }

  using Clock = std::chrono::steady_clock;

  // The caller holds watchMutex_, except in open(), where no other thread has the store yet.
  bool readDataVersion(int64_t& out) {
    auto read = [](void* to, int, char** values, char**) {
      *static_cast<int64_t*>(to) = values[0] ? std::strtoll(values[0], nullptr, 10) : 0;
      return 0;
    };
    return sqlite3_exec(watch_->db, "PRAGMA data_version", read, &out, nullptr) == SQLITE_OK;
  }

  // One thread's entry in the queue, with pointers to where its results go. `done` is read and set
  // under queueMutex_; the other results are written by the writing thread before that, so the
  // owner reads them once it sees `done`.
  struct PendingEntry {
    RankingEntry* entry;
    std::string passwordHash;
    bool* added;
    RankingEntry* existing;
    // Failure until a batch says otherwise.
    int32_t status = STATUS_FAILED;
    bool done = false;
  };

  // One transaction for the batch; when any part of it fails, nothing of it is stored and every
  // entry of it fails.
  static void writeBatch(Connection& c, const std::vector<PendingEntry*>& batch) {
    bool ok = sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Stops at the first failure, since the batch is lost by then.
    for (size_t i = 0; ok && i < batch.size(); ++i) ok = insert(c, *batch[i]) == STATUS_OK;
    ok = ok && sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
      // Logged before the ROLLBACK, which would replace SQLite's message by its own result.
      fail(c.db);
      sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Set after the COMMIT, so no entry is reported as stored while it could still be undone.
    for (PendingEntry* p : batch) p->status = ok ? STATUS_OK : STATUS_FAILED;
  }

  // Adds the entry as not proven, the column's default, and without a game hash; the unique index
  // on game_hash accepts any number of NULLs.
  static int32_t insert(Connection& c, PendingEntry& p) {
    RankingEntry& entry = *p.entry;
    Statement insert;
    if (!prepare(c,
                 "INSERT INTO entries (password_hash, name, score, level, hidden, character_code, "
                 "entered_at, start_digit) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?10) ON CONFLICT (password_hash) "
                 "DO NOTHING",
                 insert))
      return STATUS_FAILED;
    bindEntry(insert.handle, entry, p.passwordHash, entry.enteredAt);
    if (sqlite3_step(insert.handle) != SQLITE_DONE) return STATUS_FAILED;
    *p.added = sqlite3_changes(c.db) == 1;
    if (*p.added) {
      entry.id = sqlite3_last_insert_rowid(c.db);
      return STATUS_OK;
    }
    // Sent twice in one batch: the other one is in the table now.
    bool found = false;
    // It may also have come from another process since addEntry() looked. Either way the caller
    // gets the stored entry, and a conflict whose row cannot be found is a failure.
    return find(c, p.passwordHash, found, *p.existing) == STATUS_OK && found ? STATUS_OK : STATUS_FAILED;
  }

  // Prepares each SQL text once per connection and then hands out the same handle. It arrives
  // reset and without bindings, because the Statement that had it before left it so.
  static bool prepare(Connection& c, const std::string& sql, Statement& out) {
    auto at = c.statements.find(sql);
    if (at == c.statements.end()) {
      sqlite3_stmt* handle = nullptr;
      if (sqlite3_prepare_v3(c.db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                             &handle, nullptr) != SQLITE_OK)
        return false;
      at = c.statements.emplace(sql, handle).first;
    }
    out.handle = at->second;
    return true;
  }

  // Writes SQLite's message to stderr and gives back STATUS_FAILED, so that a caller can log and
  // return in one line. The message is that of the latest call on this connection.
  static int32_t fail(sqlite3* db) {
    std::fprintf(stderr, "zevrankd: SQLite: %s\n", sqlite3_errmsg(db));
    return STATUS_FAILED;
  }

  // Expects the order of COLUMNS. The password stays untouched, as the table does not have it.
  static void readRow(sqlite3_stmt* s, RankingEntry& e) {
    auto text = [s](int column) {
      const unsigned char* value = sqlite3_column_text(s, column);
      return std::string(value ? reinterpret_cast<const char*>(value) : "",
                         static_cast<size_t>(sqlite3_column_bytes(s, column)));
    };
    e.id = sqlite3_column_int64(s, 0);
    e.startDigit = sqlite3_column_int(s, 1);
    e.name = text(2);
    e.score = static_cast<uint32_t>(sqlite3_column_int64(s, 3));
    e.level = static_cast<int16_t>(sqlite3_column_int(s, 4));
    e.hidden = sqlite3_column_int(s, 5) != 0;
    e.character = static_cast<uint8_t>(sqlite3_column_int(s, 6));
    e.enteredAt = sqlite3_column_int64(s, 7);
    e.proven = sqlite3_column_int(s, 8) != 0;
  }

  static int32_t find(Connection& c, const std::string& passwordHash, bool& found, RankingEntry& out) {
    sqlite3* db = c.db;
    Statement select;
    if (!prepare(c, std::string("SELECT ") + COLUMNS + " FROM entries WHERE password_hash = ?1", select))
      return fail(db);
    sqlite3_bind_text(select.handle, 1, passwordHash.data(), static_cast<int>(passwordHash.size()), SQLITE_STATIC);
    int rc = sqlite3_step(select.handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(db);
    found = rc == SQLITE_ROW;
    if (found) readRow(select.handle, out);
    return STATUS_OK;
  }

  // The conditions must be those of whereClause(), or a placeholder would stay unbound, and a
  // comparison with NULL matches no row.
  static void bindFilter(sqlite3_stmt* s, const RankingFilter& filter) {
    if (filter.character != 0) sqlite3_bind_int(s, 2, filter.character);
    if (filter.mode != ModeFilter::ALL) sqlite3_bind_int(s, 3, filter.mode == ModeFilter::HIDDEN ? 1 : 0);
    if (filter.list != EntryList::ALL) sqlite3_bind_int(s, 6, filter.list == EntryList::PROVEN ? 1 : 0);
  }

  // `total` counts everything the filter lets through, not just this page. Limit 50 with offset
  // 100 gives the rows 101 to 150 of that list. The caller has the transaction open.
  static int32_t listIn(Connection& c, const std::string& where, const RankingFilter& filter,
                        int64_t offset, int limit, RankingPage& out) {
    sqlite3* db = c.db;
    Statement count;
    if (!prepare(c, "SELECT COUNT(*) FROM entries" + where, count)) return fail(db);
    bindFilter(count.handle, filter);
    if (sqlite3_step(count.handle) != SQLITE_ROW) return fail(db);
    out.total = sqlite3_column_int64(count.handle, 0);
    out.rows.clear();
    Statement rows;
    if (!prepare(c,
                 std::string("SELECT ") + COLUMNS + " FROM entries" + where +
                     " ORDER BY score DESC, id LIMIT ?4 OFFSET ?5",
                 rows))
      return fail(db);
    // A handle of its own, so the filter's values are bound a second time.
    bindFilter(rows.handle, filter);
    sqlite3_bind_int(rows.handle, 4, limit);
    sqlite3_bind_int64(rows.handle, 5, offset);
    int rc;
    while ((rc = sqlite3_step(rows.handle)) == SQLITE_ROW) {
      out.rows.emplace_back();
      readRow(rows.handle, out.rows.back());
    }
    // Ending on anything but DONE is an error, so a list cut short is not passed off as the last
    // page.
    return rc == SQLITE_DONE ? STATUS_OK : fail(db);
  }

  std::string path_;
  std::string replayFolder_;
  // Written while open() runs and only read afterwards, hence without a lock.
  FormKey passwordKey_{};  // of the passwords' hashes, kept in the database
  ConnectionPool<Connection> pool_;
  // Guards queue_, writing_ and the `done` of the entries waiting.
  std::mutex queueMutex_;
  std::condition_variable written_;
  std::vector<PendingEntry*> queue_;
  // True while one thread writes a batch, so that there is one such writer at a time in this
  // process.
  bool writing_ = false;
  // Goes up and never down while the store lives; it is not stored, so its numbers mean nothing
  // after a restart.
  std::atomic<uint64_t> version_{1};
  // Guards watch_ and dataVersion_. lastPoll_ is atomic because it is read before this lock is
  // tried.
  std::mutex watchMutex_;
  std::unique_ptr<Connection> watch_;  // asks for the data version
  int64_t dataVersion_ = 0;
  std::atomic<int64_t> lastPoll_{0};
};

}  // namespace

// `out` is set only when the store is open and ready; on failure the half-opened store is
// destroyed here and `error` says why.
int32_t openSqliteStore(const std::string& path, const StoreOptions& options, std::unique_ptr<RankingStore>& out,
                        std::string& error) {
  if (path.empty()) {
    error = "no SQLite file named";
    return STATUS_BAD_PARAMETER;
  }
  auto store = std::make_unique<SqliteStore>(path, options);
  if (store->open(error) != STATUS_OK) return STATUS_FAILED;
  out = std::move(store);
  return STATUS_OK;
}

}  // namespace zev::rankd
