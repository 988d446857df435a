// The ranking on a PostgreSQL server, for a site that runs more than one server process or
// machine: the same table as the SQLite file, reached through libpq. Each server thread borrows
// a connection of its own; statements are prepared once per connection and take their values
// only as parameters.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/status.h"
#include "tools/rankd/connection_pool.h"
#include "tools/rankd/ranking_store.h"

namespace zev::rankd {
namespace {

// Any number will do as long as it is this program's alone: servers that start together
// migrate one after the other.
constexpr int64_t MIGRATION_LOCK = 0x7A657672616E6B64;  // "zevrankd"

// Entry v takes the schema from version v to v + 1, and the array's length is the newest version.
// A change to the schema goes in as a new entry at the end; editing one that has run does not
// reach existing databases. The UNIQUE password is what ON CONFLICT in INSERT_ENTRY relies on, and
// the indexes end in score DESC, id, the order of the list.
const char* const MIGRATIONS[] = {
    "CREATE TABLE entries ("
    " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " password TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " level INTEGER NOT NULL,"
    " hidden BOOLEAN NOT NULL,"
    " character_code INTEGER NOT NULL,"
    " entered_at BIGINT NOT NULL);"
    "CREATE INDEX entries_by_score ON entries (score DESC, id);"
    "CREATE INDEX entries_by_mode ON entries (hidden, score DESC, id);"
    "CREATE INDEX entries_by_character ON entries (character_code, hidden, score DESC, id);",
};

// readEntry takes the columns by position, so this order and its offsets must change together.
#define ENTRY_COLUMNS "id, password, name, score, level, hidden, character_code, entered_at"

// The name identifies the statement on a connection, so two different texts must never share one:
// the second would silently run the first.
struct Query {
  std::string name;
  std::string sql;
  int parameters;
  std::vector<Oid> types = {};  // empty: the server infers them
};

// RETURNING gives one row for an insert and none when the password was already there; addEntry
// tells the two cases apart by that.
const Query INSERT_ENTRY = {
    "insert_entry",
    "INSERT INTO entries (password, name, score, level, hidden, character_code, entered_at) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (password) DO NOTHING RETURNING id",
    7};
const Query FIND_ENTRY = {"find_entry", "SELECT " ENTRY_COLUMNS " FROM entries WHERE password = $1", 1};
// Counts the entries that come before the given one in the list's order. For score 500 and id 7
// these are all scores above 500 and the scores of 500 with an id below 7.
const Query PLACE_OF = {"place_of",
                        "SELECT COUNT(*) FROM entries WHERE score > $1 OR (score = $1 AND id < $2)", 2};

// The count and the page in one statement, so that both come from the same snapshot; the outer
// row is there even when the page is empty. One text for each combination of the filters, so
// that each can use its index: $1 offset, $2 character, $3 hidden, $4 limit, declared even when
// a text leaves one out.
Query listQuery(const RankingFilter& filter) {
  // "WHERE true" lets each filter simply add an AND. With character 5 and all modes the text
  // filters on $2 alone and is named "list_entries_10".
  std::string where = " WHERE true";
  if (filter.character != 0) where += " AND character_code = $2";
  if (filter.mode != ModeFilter::ALL) where += " AND hidden = $3";
  // The server cannot infer the type of a parameter the text does not mention and would refuse to
  // prepare the statement, so all four types are given.
  constexpr Oid INT8 = 20, INT4 = 23, BOOL = 16;  // PostgreSQL's fixed type numbers
  return {"list_entries_" + std::to_string(filter.character != 0) + std::to_string(filter.mode != ModeFilter::ALL),
          "SELECT t.total, e.* FROM (SELECT COUNT(*) AS total FROM entries" + where +
              ") t LEFT JOIN LATERAL (SELECT " ENTRY_COLUMNS " FROM entries" + where +
              " ORDER BY score DESC, id LIMIT $4 OFFSET $1) e ON true ORDER BY e.score DESC, e.id",
          4,
          {INT8, INT4, BOOL, INT4}};
}

// Owns the connection. Prepared statements live in the server's session, so the set of their names
// belongs to this object and ends with it. PQfinish accepts null, which covers a connection that
// was never made.
struct Connection {
  PGconn* conn = nullptr;
  std::set<std::string> prepared;
  ~Connection() { PQfinish(conn); }
  // A connection that broke (the server restarted, the network went) is closed, and the next
  // operation opens a fresh one.
  bool healthy() const { return PQstatus(conn) == CONNECTION_OK; }
};

// Frees one result. Assigning `r` a second time would leak the first, so every query gets a Result
// of its own.
struct Result {
  PGresult* r = nullptr;
  ~Result() { PQclear(r); }
};

// Results arrive as text. A NULL reads as an empty string and so gives 0; where that matters, test
// PQgetisnull first.
int64_t number(const PGresult* r, int row, int column) {
  return std::strtoll(PQgetvalue(r, row, column), nullptr, 10);
}

// `first` is the column where the entry begins: 0 for FIND_ENTRY, 1 for the list, whose column 0
// is the total.
void readEntry(const PGresult* r, int row, int first, RankingEntry& e) {
  e.id = number(r, row, first);
  e.password = PQgetvalue(r, row, first + 1);
  e.name = std::string(PQgetvalue(r, row, first + 2), static_cast<size_t>(PQgetlength(r, row, first + 2)));
  e.score = static_cast<uint32_t>(number(r, row, first + 3));
  e.level = static_cast<int16_t>(number(r, row, first + 4));
  e.hidden = PQgetvalue(r, row, first + 5)[0] == 't';
  e.character = static_cast<uint8_t>(number(r, row, first + 6));
  e.enteredAt = number(r, row, first + 7);
}

class PostgresStore final : public RankingStore {
 public:
  // The pool's callback holds `this`, so the object must stay at its address. url_ is declared
  // before pool_ and therefore outlives it.
  PostgresStore(std::string url, size_t connections)
      : url_(std::move(url)), pool_(connections, [this](std::string& error) { return connect(error); }) {}

  int32_t open(std::string& error) {
    // Uses the pool directly instead of a Borrowed so that the reason for a failed connection
    // reaches `error`. The connection must then be given back by hand, also when the migration
    // fails.
    std::unique_ptr<Connection> c = pool_.acquire(error);
    if (!c) return STATUS_FAILED;
    description_ = std::string("PostgreSQL database ") + PQdb(c->conn) + " on " + PQhost(c->conn) +
                   ":" + PQport(c->conn);
    int32_t status = migrate(c->conn, error);
    pool_.release(std::move(c));
    return status;
  }

  int32_t addEntry(RankingEntry& entry, bool& added, RankingEntry& existing) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    // The values travel as text. `values` only points into these strings, so they must live until
    // run() returns.
    std::string score = std::to_string(entry.score), level = std::to_string(entry.level),
                character = std::to_string(entry.character), at = std::to_string(entry.enteredAt);
    const char* values[] = {entry.password.c_str(), entry.name.c_str(), score.c_str(), level.c_str(),
                            entry.hidden ? "true" : "false", character.c_str(), at.c_str()};
    Result r;
    if (!run(lease, INSERT_ENTRY, values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    if (PQntuples(r.r) == 1) {
      added = true;
      entry.id = number(r.r, 0, 0);
      return STATUS_OK;
    }
    // The password is taken, so the entry that holds it is read back in a second statement. Should
    // it have vanished in between, the call fails rather than return an empty `existing`.
    added = false;
    bool found = false;
    if (find(lease, entry.password, found, existing) != STATUS_OK || !found) return STATUS_FAILED;
    return STATUS_OK;
  }

  int32_t findEntry(std::string_view password, bool& found, RankingEntry& out) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    // The copy supplies the terminating zero that libpq needs and a string_view does not promise.
    return find(lease, std::string(password), found, out);
  }

  int32_t listEntries(const RankingFilter& filter, int64_t offset, int limit,
                      RankingPage& out) override {
    Borrowed<Connection> lease(pool_);
    if (!lease) return STATUS_FAILED;
    std::string from = std::to_string(offset), character = std::to_string(filter.character),
                count = std::to_string(limit);
    // In the order of the parameter numbers, $1 to $4. With all modes, $3 is sent as "false" but
    // the text does not use it.
    const char* values[] = {from.c_str(), character.c_str(), filter.mode == ModeFilter::HIDDEN ? "true" : "false",
                            count.c_str()};
    Result r;
    if (!run(lease, listQuery(filter), values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    out.rows.clear();
    // The total is repeated on each row, so the first one is enough.
    out.total = PQntuples(r.r) > 0 ? number(r.r, 0, 0) : 0;
    for (int row = 0; row < PQntuples(r.r); ++row) {
      // With an offset past the end, the join still gives one row: the total, with NULL in the
      // entry's columns. It counts but adds no entry.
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
    const char* values[] = {score.c_str(), id.c_str()};
    Result r;
    if (!run(lease, PLACE_OF, values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    // COUNT gives one row even for an empty table. With three entries ahead the place is 4.
    place = number(r.r, 0, 0) + 1;
    return STATUS_OK;
  }

  std::string description() const override { return description_; }

 private:
  std::unique_ptr<Connection> connect(std::string& error) const {
    auto c = std::make_unique<Connection>();
    c->conn = PQconnectdb(url_.c_str());
    // PQconnectdb returns an object even when connecting fails, and the message is read from it;
    // null means there was no memory for one. On return the unique_ptr closes it.
    if (!c->conn || PQstatus(c->conn) != CONNECTION_OK) {
      error = c->conn ? PQerrorMessage(c->conn) : "out of memory";
      while (!error.empty() && error.back() == '\n') error.pop_back();
      return nullptr;
    }
    // Notices ("already exists, skipping") are not errors and would clutter the request log.
    PQsetNoticeProcessor(c->conn, [](void*, const char*) {}, nullptr);
    return c;
  }

  static bool run(const Borrowed<Connection>& lease, const Query& q, const char* const* values, Result& r,
                  ExecStatusType expected) {
    Connection& c = *lease;
    // Prepares the statement on its first use on this connection. The name is recorded only after
    // success, so a failed attempt is made again next time.
    if (!c.prepared.count(q.name)) {
      Result p;
      p.r = PQprepare(c.conn, q.name.c_str(), q.sql.c_str(), q.parameters, q.types.empty() ? nullptr : q.types.data());
      if (PQresultStatus(p.r) != PGRES_COMMAND_OK) return fail(c.conn);
      c.prepared.insert(q.name);
    }
    r.r = PQexecPrepared(c.conn, q.name.c_str(), q.parameters, values, nullptr, nullptr, 0);
    // fail() returns false, so an unexpected status is logged and returned in one expression.
    return PQresultStatus(r.r) == expected || fail(c.conn);
  }

  static bool fail(PGconn* conn) {
    std::fprintf(stderr, "zevrankd: PostgreSQL: %s", PQerrorMessage(conn));
    return false;
  }

  static int32_t find(const Borrowed<Connection>& lease, const std::string& password, bool& found,
                      RankingEntry& out) {
    const char* values[] = {password.c_str()};
    Result r;
    if (!run(lease, FIND_ENTRY, values, r, PGRES_TUPLES_OK)) return STATUS_FAILED;
    found = PQntuples(r.r) == 1;
    if (found) readEntry(r.r, 0, 0, out);
    return STATUS_OK;
  }

  // Everything runs in one transaction, and PostgreSQL rolls back table changes too, so a failed
  // step leaves the old schema and version. The advisory lock comes before the version is read and
  // is held until the transaction ends; a second server therefore waits and then sees the finished
  // schema.
  static int32_t migrate(PGconn* conn, std::string& error) {
    auto exec = [conn, &error](const std::string& sql, Result& r) {
      r.r = PQexec(conn, sql.c_str());
      ExecStatusType s = PQresultStatus(r.r);
      if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return true;
      error = "migration failed: " + std::string(PQerrorMessage(conn));
      while (!error.empty() && error.back() == '\n') error.pop_back();
      return false;
    };
    const int64_t known = static_cast<int64_t>(std::size(MIGRATIONS));
    int64_t version = 0;
    Result begin, lock, table, select;
    bool ok = exec("BEGIN", begin) &&
              exec("SELECT pg_advisory_xact_lock(" + std::to_string(MIGRATION_LOCK) + ")", lock) &&
              exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", table) &&
              exec("SELECT version FROM schema_version", select);
    // No row means a new database, version 0.
    if (ok && PQntuples(select.r) > 0) version = number(select.r, 0, 0);
    if (ok && version > known) {
      error = "the database has schema version " + std::to_string(version) +
              ", newer than this server knows (" + std::to_string(known) + ")";
      ok = false;
    }
    // From version 0 with one migration known, this runs MIGRATIONS[0]; from version 1 it runs
    // nothing.
    for (int64_t v = version; ok && v < known; ++v) {
      Result step;
      ok = exec(MIGRATIONS[v], step);
    }
    Result clear, insert, commit;
    // Replacing the row keeps schema_version at a single one, whether or not a step ran.
    ok = ok && exec("DELETE FROM schema_version", clear) &&
         exec("INSERT INTO schema_version VALUES (" + std::to_string(known) + ")", insert) &&
         exec("COMMIT", commit);
    // The connection goes back to the pool after this, so it must not keep a transaction open. The
    // result is ignored, as `error` already holds the first failure.
    if (!ok) {
      Result rollback;
      rollback.r = PQexec(conn, "ROLLBACK");
    }
    return ok ? STATUS_OK : STATUS_FAILED;
  }

  std::string url_;
  std::string description_;
  ConnectionPool<Connection> pool_;
};

}  // namespace

// `out` is set only after connecting and migrating have succeeded; on failure it is left as it
// was.
int32_t openPostgresStore(const std::string& url, size_t connections, std::unique_ptr<RankingStore>& out,
                          std::string& error) {
  auto store = std::make_unique<PostgresStore>(url, connections);
  if (store->open(error) != STATUS_OK) return STATUS_FAILED;
  out = std::move(store);
  return STATUS_OK;
}

}  // namespace zev::rankd
