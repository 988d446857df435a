// The ranking in an embedded SQLite file: WAL mode so that readers never wait for the writer,
// synchronous=FULL so that an entry the server has confirmed survives a crash of the machine,
// not only of the process. Each server thread borrows a connection of its own from a pool;
// writers of this process take turns instead of sleeping in SQLite's busy handler, which waits
// in whole milliseconds.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/status.h"
#include "tools/rankd/connection_pool.h"
#include "tools/rankd/ranking_store.h"

namespace zev::rankd {
namespace {

// How long SQLite keeps retrying a lock held by another connection before the call fails as busy:
// five seconds.
constexpr int BUSY_TIMEOUT_MS = 5000;

// Each step takes the schema from the version before it to the next.
const char* const MIGRATIONS[] = {
    "CREATE TABLE entries ("
    " id INTEGER PRIMARY KEY,"
    " password TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " level INTEGER NOT NULL,"
    " hidden INTEGER NOT NULL,"
    " character_code INTEGER NOT NULL,"
    " entered_at INTEGER NOT NULL);"
    "CREATE INDEX entries_by_score ON entries (score DESC, id);"
    "CREATE INDEX entries_by_mode ON entries (hidden, score DESC, id);"
    "CREATE INDEX entries_by_character ON entries (character_code, hidden, score DESC, id);",
};

// The order is a contract with readRow, which reads these columns by index from 0 to 7.
const char* const COLUMNS = "id, password, name, score, level, hidden, character_code, entered_at";

// Filters pick one of four fixed texts; the values themselves are bound.
std::string whereClause(const RankingFilter& filter) {
  // Parameter numbers are fixed: ?2 is the character and ?3 the mode, even when only one of them
  // appears, so bindFilter and listIn need not count which conditions are present.
  std::string where;
  if (filter.character != 0) where += " AND character_code = ?2";
  if (filter.mode != ModeFilter::ALL) where += " AND hidden = ?3";
  // Each condition starts with " AND", and dropping those four characters from the first one
  // leaves its leading space. Character 5 in hidden mode gives " WHERE character_code = ?2 AND
  // hidden = ?3"; no filter gives an empty string, which can be appended to a query as it is.
  return where.empty() ? "" : " WHERE" + where.substr(4);
}

// A connection keeps its statements prepared; each is reset when the operation ends.
struct Connection {
  sqlite3* db = nullptr;
  // Keyed by the SQL text, so the map stays small only while values are bound rather than written
  // into the text. The handles belong to this connection and are finalized with it.
  std::map<std::string, sqlite3_stmt*, std::less<>> statements;
  // Statements go first, because they belong to the connection. sqlite3_close_v2 accepts the null
  // handle of a connection that was never opened.
  ~Connection() {
    for (auto& [sql, s] : statements) sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }
  // A local file has no server link that could drop, so an open connection counts as usable.
  bool healthy() const { return true; }
};

// Borrows a cached statement for one operation and never finalizes it. Declare it after the
// connection it comes from, so that it is reset before the connection can go to another thread.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    if (handle) {
      // The reset ends the statement's hold on its read; an unreset SELECT could keep an old
      // snapshot open. Clearing the bindings drops pointers to caller text that was bound without
      // a copy.
      sqlite3_reset(handle);
      sqlite3_clear_bindings(handle);
    }
  }
};

class SqliteStore final : public RankingStore {
 public:
  // The pool's callback captures this and reads path_, so path_ has to stay declared before pool_,
  // and the object must not move.
  SqliteStore(std::string path, size_t connections)
      : path_(std::move(path)), pool_(connections, [this](std::string& error) { return connect(error); }) {}

  // Has to succeed before the other operations run, since migrate creates the table they use.
  int32_t open(std::string& error) {
    std::unique_ptr<Connection> c = pool_.acquire(error);
    if (!c) return STATUS_FAILED;
    int32_t status = migrate(c->db, error);
    pool_.release(std::move(c));
    return status;
  }

  // Entries commit in groups: whoever finds no commit under way writes every entry waiting
  // at that moment in one transaction, so that one synchronous commit confirms them all and a
  // burst of entries does not queue up behind one disk flush each.
  int32_t addEntry(RankingEntry& entry, bool& added, RankingEntry& existing) override {
    {
      // A password sent again needs no write.
      Borrowed<Connection> c(pool_);
      // The connection is borrowed in an inner block, so that a thread waiting for the writer
      // below does not hold one. Otherwise waiting threads could occupy the pool while the writer
      // needs a connection from it.
      bool found = false;
      if (!c || find(*c, entry.password, found, existing) != STATUS_OK) return STATUS_FAILED;
      if (found) {
        added = false;
        return STATUS_OK;
      }
    }
    // Lives on this thread's stack while another thread may fill it in through the queue. That
    // works because this call does not return before done is set.
    PendingEntry mine{&entry, &added, &existing};
    std::unique_lock<std::mutex> lock(queueMutex_);
    queue_.push_back(&mine);
    // Example: A commits alone while B, C and D queue up. When A finishes, whichever of the three
    // gets the lock first takes all three entries as its batch, and the other two wake to find
    // done set.
    while (!mine.done) {
      if (writing_) {
        written_.wait(lock);
        continue;
      }
      writing_ = true;
      std::vector<PendingEntry*> batch;
      // Takes this thread's own entry along with the others, so one round is enough for the thread
      // that writes.
      batch.swap(queue_);
      // The mutex is free during the disk work, which lets new entries queue for the next batch.
      lock.unlock();
      {
        Borrowed<Connection> c(pool_);
        // Without a connection the batch is not written, and its entries keep the STATUS_FAILED
        // they started with.
        if (c) writeBatch(*c, batch);
      }
      lock.lock();
      // Set under the mutex, after the status has been written, so a waiter that sees done also
      // sees its final status.
      for (PendingEntry* p : batch) p->done = true;
      writing_ = false;
      // Wakes everyone: the threads of this batch return, and one of those queued since becomes
      // the next writer.
      written_.notify_all();
    }
    return mine.status;
  }

  int32_t findEntry(std::string_view password, bool& found, RankingEntry& out) override {
    Borrowed<Connection> c(pool_);
    return c ? find(*c, password, found, out) : STATUS_FAILED;
  }

  int32_t listEntries(const RankingFilter& filter, int64_t offset, int limit,
                      RankingPage& out) override {
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    std::string where = whereClause(filter);
    // One read transaction, so that the count and the rows see the same table.
    if (sqlite3_exec(c->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(c->db);
    // The statements inside listIn are reset by the time it returns, so no read is still active
    // when COMMIT runs.
    int32_t status = listIn(*c, where, filter, offset, limit, out);
    sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
    return status;
  }

  // Counts the entries ahead in the order listEntries uses without a filter: higher score first,
  // then lower id. With scores 900 (id 5), 700 (id 3) and 700 (id 8), the entry with id 8 has two
  // ahead of it and gets place 3.
  int32_t placeOf(const RankingEntry& entry, int64_t& place) override {
    Borrowed<Connection> c(pool_);
    if (!c) return STATUS_FAILED;
    Statement count;
    if (!prepare(*c, "SELECT COUNT(*) FROM entries WHERE score > ?1 OR (score = ?1 AND id < ?2)", count))
      return fail(c->db);
    sqlite3_bind_int64(count.handle, 1, entry.score);
    sqlite3_bind_int64(count.handle, 2, entry.id);
    if (sqlite3_step(count.handle) != SQLITE_ROW) return fail(c->db);
    place = sqlite3_column_int64(count.handle, 0) + 1;
    return STATUS_OK;
  }

  std::string description() const override { return "SQLite database " + path_; }

 private:
  std::unique_ptr<Connection> connect(std::string& error) const {
    auto c = std::make_unique<Connection>();
    // NOMUTEX leaves out SQLite's own locking, so a connection must be used by one thread at a
    // time; borrowing from the pool provides that.
    int rc = sqlite3_open_v2(path_.c_str(), &c->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails. It holds the message here, and
      // the Connection destructor closes it on return.
      error = path_ + ": " + (c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc));
      return nullptr;
    }
    sqlite3_busy_timeout(c->db, BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(c->db, 1);
    std::string journal;
    auto readMode = [](void* to, int, char** values, char**) {
      *static_cast<std::string*>(to) = values[0] ? values[0] : "";
      return 0;
    };
    if (sqlite3_exec(c->db, "PRAGMA journal_mode=WAL", readMode, &journal, nullptr) != SQLITE_OK ||
        journal != "wal") {
      error = path_ + ": cannot switch to WAL mode: " + sqlite3_errmsg(c->db);
      return nullptr;
    }
    if (sqlite3_exec(c->db, "PRAGMA synchronous=FULL; PRAGMA trusted_schema=OFF", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
      error = path_ + ": " + sqlite3_errmsg(c->db);
      return nullptr;
    }
    return c;
  }

  struct PendingEntry {
    RankingEntry* entry;
    bool* added;
    RankingEntry* existing;
    int32_t status = STATUS_FAILED;
    bool done = false;
  };

  // One transaction for the batch; when any part of it fails, nothing of it is stored and every
  // entry of it fails.
  static void writeBatch(Connection& c, const std::vector<PendingEntry*>& batch) {
    // IMMEDIATE takes the write lock at the start, so waiting for a writer in another process
    // happens here and not halfway through the batch.
    bool ok = sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < batch.size(); ++i) ok = insert(c, *batch[i]) == STATUS_OK;
    ok = ok && sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
      // Reported before the rollback, which would replace the connection's error message.
      fail(c.db);
      // A failed COMMIT can leave the transaction open, and the connection must not go back to the
      // pool that way.
      sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    for (PendingEntry* p : batch) p->status = ok ? STATUS_OK : STATUS_FAILED;
  }

  // Runs inside writeBatch's transaction. The values set in p count only once the batch's status
  // is STATUS_OK, because a later failure rolls the row back.
  static int32_t insert(Connection& c, PendingEntry& p) {
    RankingEntry& entry = *p.entry;
    Statement insert;
    if (!prepare(c,
                 "INSERT INTO entries (password, name, score, level, hidden, character_code, "
                 "entered_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (password) DO NOTHING",
                 insert))
      return STATUS_FAILED;
    // SQLITE_STATIC binds without copying; the text stays valid because the thread that owns the
    // entry is blocked until its batch is done.
    sqlite3_bind_text(insert.handle, 1, entry.password.data(), static_cast<int>(entry.password.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert.handle, 2, entry.name.data(), static_cast<int>(entry.name.size()), SQLITE_STATIC);
    // Bound as 64 bits: a score of 3000000000 fits uint32_t but not a signed 32-bit int.
    sqlite3_bind_int64(insert.handle, 3, entry.score);
    sqlite3_bind_int(insert.handle, 4, entry.level);
    sqlite3_bind_int(insert.handle, 5, entry.hidden ? 1 : 0);
    sqlite3_bind_int(insert.handle, 6, entry.character);
    sqlite3_bind_int64(insert.handle, 7, entry.enteredAt);
    if (sqlite3_step(insert.handle) != SQLITE_DONE) return STATUS_FAILED;
    *p.added = sqlite3_changes(c.db) == 1;
    if (*p.added) {
      entry.id = sqlite3_last_insert_rowid(c.db);
      return STATUS_OK;
    }
    // Sent twice in one batch: the other one is in the table now.
    bool found = false;
    return find(c, entry.password, found, *p.existing) == STATUS_OK && found ? STATUS_OK : STATUS_FAILED;
  }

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

  // Returns STATUS_FAILED so that callers can report and return in one statement. Call it before
  // further SQLite calls on db, as they may overwrite the message.
  static int32_t fail(sqlite3* db) {
    std::fprintf(stderr, "zevrankd: SQLite: %s\n", sqlite3_errmsg(db));
    return STATUS_FAILED;
  }

  static void readRow(sqlite3_stmt* s, RankingEntry& e) {
    auto text = [s](int column) {
      // The text is fetched before its byte count, as SQLite wants it, and the count keeps the
      // length right even if the value contains a zero byte.
      const unsigned char* value = sqlite3_column_text(s, column);
      return std::string(value ? reinterpret_cast<const char*>(value) : "",
                         static_cast<size_t>(sqlite3_column_bytes(s, column)));
    };
    e.id = sqlite3_column_int64(s, 0);
    e.password = text(1);
    e.name = text(2);
    e.score = static_cast<uint32_t>(sqlite3_column_int64(s, 3));
    e.level = static_cast<int16_t>(sqlite3_column_int(s, 4));
    e.hidden = sqlite3_column_int(s, 5) != 0;
    e.character = static_cast<uint8_t>(sqlite3_column_int(s, 6));
    e.enteredAt = sqlite3_column_int64(s, 7);
  }

  // A password that is not there is a success with found false, and out is left untouched;
  // STATUS_FAILED means that the query itself failed.
  static int32_t find(Connection& c, std::string_view password, bool& found, RankingEntry& out) {
    sqlite3* db = c.db;
    Statement select;
    if (!prepare(c, std::string("SELECT ") + COLUMNS + " FROM entries WHERE password = ?1", select))
      return fail(db);
    sqlite3_bind_text(select.handle, 1, password.data(), static_cast<int>(password.size()), SQLITE_STATIC);
    int rc = sqlite3_step(select.handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(db);
    found = rc == SQLITE_ROW;
    if (found) readRow(select.handle, out);
    return STATUS_OK;
  }

  static void bindFilter(sqlite3_stmt* s, const RankingFilter& filter) {
    if (filter.character != 0) sqlite3_bind_int(s, 2, filter.character);
    if (filter.mode != ModeFilter::ALL) sqlite3_bind_int(s, 3, filter.mode == ModeFilter::HIDDEN ? 1 : 0);
  }

  static int32_t listIn(Connection& c, const std::string& where, const RankingFilter& filter,
                        int64_t offset, int limit, RankingPage& out) {
    sqlite3* db = c.db;
    Statement count;
    if (!prepare(c, "SELECT COUNT(*) FROM entries" + where, count)) return fail(db);
    bindFilter(count.handle, filter);
    if (sqlite3_step(count.handle) != SQLITE_ROW) return fail(db);
    // The count ignores limit and offset, so a page past the end has no rows but still the right
    // total.
    out.total = sqlite3_column_int64(count.handle, 0);
    out.rows.clear();
    Statement rows;
    if (!prepare(c,
                 std::string("SELECT ") + COLUMNS + " FROM entries" + where +
                     " ORDER BY score DESC, id LIMIT ?4 OFFSET ?5",
                 rows))
      return fail(db);
    bindFilter(rows.handle, filter);
    sqlite3_bind_int(rows.handle, 4, limit);
    sqlite3_bind_int64(rows.handle, 5, offset);
    int rc;
    while ((rc = sqlite3_step(rows.handle)) == SQLITE_ROW) {
      out.rows.emplace_back();
      readRow(rows.handle, out.rows.back());
    }
    // The loop also ends on an error, so only SQLITE_DONE means that the page is complete.
    return rc == SQLITE_DONE ? STATUS_OK : fail(db);
  }

  static int32_t migrate(sqlite3* db, std::string& error) {
    auto exec = [db, &error](const std::string& sql) {
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
      error = "migration failed: " + std::string(sqlite3_errmsg(db));
      return false;
    };
    auto readVersion = [](void* to, int, char** values, char**) {
      *static_cast<int64_t*>(to) = values[0] ? std::strtoll(values[0], nullptr, 10) : 0;
      return 0;
    };
    // IMMEDIATE: two servers starting on one file take turns instead of both migrating.
    if (!exec("BEGIN IMMEDIATE")) return STATUS_FAILED;
    int64_t version = 0;  // no row yet: nothing has been created
    // The version is the number of steps applied, so steps may only be appended: changing an old
    // one would not reach databases that already ran it.
    const int64_t known = static_cast<int64_t>(std::size(MIGRATIONS));
    bool ok = exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    if (ok && sqlite3_exec(db, "SELECT version FROM schema_version", readVersion, &version, nullptr) != SQLITE_OK) {
      error = "migration failed: " + std::string(sqlite3_errmsg(db));
      ok = false;
    }
    if (ok && version > known) {
      error = "the database has schema version " + std::to_string(version) +
              ", newer than this server knows (" + std::to_string(known) + ")";
      ok = false;
    }
    // A new file has version 0 and runs from MIGRATIONS[0]; a file already at the known version
    // runs none.
    for (int64_t v = version; ok && v < known; ++v) ok = exec(MIGRATIONS[v]);
    // Delete and insert leave exactly one version row, whether or not there was one. It commits
    // together with the schema changes, so a failed start leaves the file as it was.
    ok = ok && exec("DELETE FROM schema_version") &&
         exec("INSERT INTO schema_version VALUES (" + std::to_string(known) + ")") && exec("COMMIT");
    if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok ? STATUS_OK : STATUS_FAILED;
  }

  std::string path_;
  ConnectionPool<Connection> pool_;
  std::mutex queueMutex_;
  std::condition_variable written_;
  std::vector<PendingEntry*> queue_;
  bool writing_ = false;
};

}  // namespace

// Hands over the store only after its schema is in place; on failure out keeps its value and error
// says why.
int32_t openSqliteStore(const std::string& path, size_t connections, std::unique_ptr<RankingStore>& out,
                        std::string& error) {
  if (path.empty()) {
    error = "no SQLite file named";
    return STATUS_BAD_PARAMETER;
  }
  auto store = std::make_unique<SqliteStore>(path, connections);
  if (store->open(error) != STATUS_OK) return STATUS_FAILED;
  out = std::move(store);
  return STATUS_OK;
}

}  // namespace zev::rankd
