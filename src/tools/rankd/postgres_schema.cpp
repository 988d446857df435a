/*
 * Brings a PostgreSQL database to the current schema and hands back the key of its password
 * hashes. migrate() does it all in one transaction: it takes a lock, reads the stored version,
 * runs the steps after it, writes the new version and commits. Migration wraps the connection; its
 * methods answer false and leave the reason in the shared error string, so calls chained with &&
 * stop at the first failure. PostgreSQL rolls back table changes too, so a failed run leaves the
 * schema as it was.
 */
#include "tools/rankd/postgres_schema.h"

#include <cstdlib>
#include <vector>

#include "common/status.h"
#include "game/ranking_password.h"
#include "tools/rankd/ranking_store.h"

namespace zev::rankd::postgres_schema {
namespace {

// Any number will do as long as it is this program's alone: servers that start together
// migrate one after the other.
constexpr int64_t MIGRATION_LOCK = 0x7A657672616E6B64;  // "zevrankd"

// The index is the version a step starts from: MIGRATIONS[1] takes a database from version 1 to 2.
// Databases in use have run the earlier steps and will not run them again, so a change goes into a
// new step at the end. The partial indexes on proofs allow a replay again once its earlier proofs
// have state 3, and a password again once they are at state 2 or above.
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
    // Proofs: the queue of replays, and the entries they prove.
    "ALTER TABLE entries ADD COLUMN proven BOOLEAN NOT NULL DEFAULT false;"
    "ALTER TABLE entries ADD COLUMN game_hash TEXT UNIQUE;"
    "CREATE INDEX entries_proven_by_score ON entries (proven, score DESC, id);"
    "CREATE INDEX entries_proven_by_mode ON entries (proven, hidden, score DESC, id);"
    "CREATE INDEX entries_proven_by_character ON entries (proven, character_code, hidden, score DESC, id);"
    "CREATE TABLE proofs ("
    " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " key TEXT NOT NULL UNIQUE,"
    " state SMALLINT NOT NULL,"
    " password TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " level INTEGER NOT NULL,"
    " hidden BOOLEAN NOT NULL,"
    " character_code INTEGER NOT NULL,"
    " replay_sha256 TEXT NOT NULL,"
    " submitted_at BIGINT NOT NULL,"
    " finished_at BIGINT NOT NULL DEFAULT 0,"
    " reason TEXT NOT NULL DEFAULT '',"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " claim BIGINT NOT NULL DEFAULT 0,"
    " worker TEXT NOT NULL DEFAULT '',"
    " lease_until BIGINT NOT NULL DEFAULT 0,"
    " frames BIGINT NOT NULL DEFAULT 0,"
    " replay_ended BOOLEAN NOT NULL DEFAULT false,"
    " replay_score BIGINT NOT NULL DEFAULT 0,"
    " replay_level INTEGER NOT NULL DEFAULT 0,"
    " replay_character INTEGER NOT NULL DEFAULT 0,"
    " entry_id BIGINT);"
    "CREATE UNIQUE INDEX proofs_open_replay ON proofs (replay_sha256) WHERE state <> 3;"
    "CREATE UNIQUE INDEX proofs_open_password ON proofs (password) WHERE state < 2;"
    "CREATE INDEX proofs_waiting ON proofs (state, id) WHERE state < 2;"
    "CREATE INDEX proofs_by_entry ON proofs (entry_id);"
    "CREATE TABLE replays (proof_id BIGINT PRIMARY KEY, bytes BYTEA NOT NULL);",
    // Passwords as keyed hashes, the start digit beside the record: the new columns, then
    // (hashPasswords) their values, then the passwords' text goes.
    "CREATE TABLE secrets (name TEXT PRIMARY KEY, value BYTEA NOT NULL);"
    "ALTER TABLE entries ADD COLUMN password_hash TEXT, ADD COLUMN start_digit SMALLINT,"
    " ALTER COLUMN password DROP NOT NULL;"
    "ALTER TABLE proofs ADD COLUMN password_hash TEXT, ADD COLUMN start_digit SMALLINT,"
    " ALTER COLUMN password DROP NOT NULL;",
};
// The step after which hashPasswords runs.
constexpr int64_t HASHED_PASSWORDS = 2;
// Runs after the hashing, since SET NOT NULL fails while a row still lacks its hash or digit.
// Dropping the password column also drops the indexes on it, which frees the name
// proofs_open_password for the new index on the hash.
const char* const PASSWORDS_GONE =
    "ALTER TABLE entries DROP COLUMN password, ALTER COLUMN password_hash SET NOT NULL,"
    " ALTER COLUMN start_digit SET NOT NULL, ADD CONSTRAINT entries_password_hash_key UNIQUE (password_hash);"
    "ALTER TABLE proofs DROP COLUMN password, ALTER COLUMN password_hash SET NOT NULL,"
    " ALTER COLUMN start_digit SET NOT NULL;"
    "CREATE UNIQUE INDEX proofs_open_password ON proofs (password_hash) WHERE state < 2;";


// Owns one query result and frees it at the end of its scope; PQclear accepts null. exec()
// overwrites r without freeing what it held, so each query needs a Result of its own.
struct Result {
  PGresult* r = nullptr;
  Result() = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { PQclear(r); }
};

class Migration {
 public:
  Migration(PGconn* conn, std::string& error) : conn_(conn), error_(error) {}

  // PQexec takes several statements in one string, which the migration steps rely on. It stops at
  // the first that fails and returns the last result.
  bool exec(const std::string& sql, Result& r) {
    r.r = PQexec(conn_, sql.c_str());
    return succeeded(r);
  }
  // Takes a single statement, with the values apart from the SQL. They travel as C strings and so
  // cannot hold a zero byte, which is why the key is sent as hex. No types are given: the server
  // infers them from where $1, $2 and so on are used.
  bool exec(const char* sql, const std::vector<std::string>& values, Result& r) {
    std::vector<const char*> texts;
    for (const std::string& v : values) texts.push_back(v.c_str());
    r.r = PQexecParams(conn_, sql, static_cast<int>(texts.size()), nullptr, texts.data(), nullptr, nullptr, 0);
    return succeeded(r);
  }

  // Each password of a table as its hash and start digit, its text cleared.
  bool hashPasswords(const char* table, const FormKey& key) {
    Result rows;
    if (!exec(std::string("SELECT id, password FROM ") + table + " WHERE password IS NOT NULL", rows)) return false;
    // Setting the password to NULL is possible because the step before dropped its NOT NULL.
    const std::string update =
        std::string("UPDATE ") + table + " SET password_hash = $2, start_digit = $3, password = NULL WHERE id = $1";
    for (int row = 0; row < PQntuples(rows.r); ++row) {
      const char* password = PQgetvalue(rows.r, row, 1);
      DecodedPassword decoded{};
      // One password that does not decode fails the whole migration, and the rollback brings back
      // the rows already changed.
      if (decodePassword(password, decoded) != STATUS_OK) {
        error_ = std::string("migration failed: a password in ") + table + " does not decode";
        return false;
      }
      // Declared inside the loop, so each row's result is freed before the next update.
      Result done;
      if (!exec(update.c_str(), {PQgetvalue(rows.r, row, 0), passwordHash(key, password), std::to_string(decoded.startDigit)},
                done))
        return false;
    }
    return true;
  }

  // Leaves the key in the caller's array for the hashing that follows and stores it in the same
  // transaction. Key and hashes are therefore committed together or not at all; hashes without
  // their key could not be matched again.
  bool makeKey(FormKey& key) {
    if (!randomBytes(key.data(), key.size())) {
      error_ = "no randomness for the passwords' key";
      return false;
    }
    Result r;
    return exec("INSERT INTO secrets (name, value) VALUES ($1, decode($2, 'hex'))",
                {PASSWORD_KEY_NAME, hexDigits(key.data(), key.size())}, r);
  }

  bool readKey(FormKey& key) {
    Result r;
    if (!exec("SELECT encode(value, 'hex') FROM secrets WHERE name = $1", {PASSWORD_KEY_NAME}, r)) return false;
    // No row gives an empty text, which the length check below refuses along with a key of the
    // wrong size.
    const std::string text = PQntuples(r.r) == 1 ? PQgetvalue(r.r, 0, 0) : "";
    if (text.size() != 2 * key.size()) {
      error_ = "the database has no key for its passwords' hashes";
      return false;
    }
    // Two hex digits make one byte: "7a" becomes 122.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(std::strtoul(text.substr(2 * i, 2).c_str(), nullptr, 16));
    return true;
  }

 private:
  // Both kinds of success count: COMMAND_OK for statements without rows, TUPLES_OK for a SELECT,
  // even an empty one.
  bool succeeded(const Result& r) {
    const ExecStatusType s = PQresultStatus(r.r);
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return true;
    error_ = "migration failed: " + std::string(PQerrorMessage(conn_));
    while (!error_.empty() && error_.back() == '\n') error_.pop_back();
    return false;
  }

  PGconn* conn_;
  std::string& error_;
};

}  // namespace

// On failure passwordKey may already have been written, so it is good only with STATUS_OK.
int32_t migrate(PGconn* conn, FormKey& passwordKey, std::string& error) {
  Migration m(conn, error);
  const int64_t known = static_cast<int64_t>(std::size(MIGRATIONS));
  int64_t version = 0;
  Result begin, lock, table, select;
  // The lock comes before the version is read and is held until the transaction ends. A second
  // server waits there, and then its SELECT sees the version the first one committed and finds no
  // steps left.
  bool ok = m.exec("BEGIN", begin) &&
            m.exec("SELECT pg_advisory_xact_lock(" + std::to_string(MIGRATION_LOCK) + ")", lock) &&
            m.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", table) &&
            m.exec("SELECT version FROM schema_version", select);
  // A new database has no row and keeps version 0, so it runs every step.
  if (ok && PQntuples(select.r) > 0) version = std::strtoll(PQgetvalue(select.r, 0, 0), nullptr, 10);
  // Without this the loop would do nothing and the version row below would be overwritten with a
  // lower number.
  if (ok && version > known) {
    error = "the database has schema version " + std::to_string(version) + ", newer than this server knows (" +
            std::to_string(known) + ")";
    ok = false;
  }
  // With three steps known, a database at version 1 runs steps 1 and 2.
  for (int64_t v = version; ok && v < known; ++v) {
    Result step;
    ok = m.exec(MIGRATIONS[v], step);
    if (ok && v == HASHED_PASSWORDS) {
      Result gone;
      // The order matters: the hashes need the key, and the text may go only when both tables are
      // hashed.
      ok = m.makeKey(passwordKey) && m.hashPasswords("entries", passwordKey) &&
           m.hashPasswords("proofs", passwordKey) && m.exec(PASSWORDS_GONE, gone);
    }
  }
  Result clear, insert, commit;
  // Delete and insert leave exactly one row, whether or not there was one. The key is read back
  // even when no step ran, since the caller needs it at each start.
  ok = ok && m.exec("DELETE FROM schema_version", clear) &&
       m.exec("INSERT INTO schema_version VALUES (" + std::to_string(known) + ")", insert) && m.readKey(passwordKey) &&
       m.exec("COMMIT", commit);
  if (!ok) {
    // Its result is not looked at, so error keeps the first cause.
    Result rollback;
    rollback.r = PQexec(conn, "ROLLBACK");
  }
  return ok ? STATUS_OK : STATUS_FAILED;
}

}  // namespace zev::rankd::postgres_schema
