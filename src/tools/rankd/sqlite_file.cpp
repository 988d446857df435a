/*
 * Looks after the database file around the work of the store: its rights, its soundness, its
 * schema and its copies. At start the calls go in order: prepare() before SQLite opens the path,
 * then check(), then migrate() on one connection, which ends by handing out the key of the
 * password hashes. migrate() runs the steps of MIGRATIONS from the file's version on inside one
 * write transaction, so the file has either its old schema or the newest. backup() stands apart,
 * opens connections of its own and uses prepare() for the file it fills. Failures come back as a
 * status, with the text in `error`.
 */
#include "tools/rankd/sqlite_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/status.h"
#include "game/ranking_password.h"
#include "tools/rankd/ranking_store.h"

namespace zev::rankd::sqlite_file {
namespace {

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
    // Proofs: the queue of replays, and the entries they prove.
    "ALTER TABLE entries ADD COLUMN proven INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE entries ADD COLUMN game_hash TEXT;"
    "CREATE UNIQUE INDEX entries_by_game ON entries (game_hash);"
    "CREATE INDEX entries_proven_by_score ON entries (proven, score DESC, id);"
    "CREATE INDEX entries_proven_by_mode ON entries (proven, hidden, score DESC, id);"
    "CREATE INDEX entries_proven_by_character ON entries (proven, character_code, hidden, score DESC, id);"
    "CREATE TABLE proofs ("
    " id INTEGER PRIMARY KEY,"
    " key TEXT NOT NULL UNIQUE,"
    " state INTEGER NOT NULL,"
    " password TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " level INTEGER NOT NULL,"
    " hidden INTEGER NOT NULL,"
    " character_code INTEGER NOT NULL,"
    " replay_sha256 TEXT NOT NULL,"
    " submitted_at INTEGER NOT NULL,"
    " finished_at INTEGER NOT NULL DEFAULT 0,"
    " reason TEXT NOT NULL DEFAULT '',"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " claim INTEGER NOT NULL DEFAULT 0,"
    " worker TEXT NOT NULL DEFAULT '',"
    " lease_until INTEGER NOT NULL DEFAULT 0,"
    " frames INTEGER NOT NULL DEFAULT 0,"
    " replay_ended INTEGER NOT NULL DEFAULT 0,"
    " replay_score INTEGER NOT NULL DEFAULT 0,"
    " replay_level INTEGER NOT NULL DEFAULT 0,"
    " replay_character INTEGER NOT NULL DEFAULT 0,"
    " entry_id INTEGER);"
    "CREATE UNIQUE INDEX proofs_open_replay ON proofs (replay_sha256) WHERE state <> 3;"
    "CREATE UNIQUE INDEX proofs_open_password ON proofs (password) WHERE state < 2;"
    "CREATE INDEX proofs_waiting ON proofs (state, id) WHERE state < 2;"
    "CREATE INDEX proofs_by_entry ON proofs (entry_id);"
    "CREATE TABLE replays (proof_id INTEGER PRIMARY KEY, bytes BLOB NOT NULL);",
    // Passwords as keyed hashes (the key in `secrets`, made before this step), the start digit
    // beside the record; SQLite drops no column that is unique, so both tables are made anew.
    "CREATE TABLE entries_new ("
    " id INTEGER PRIMARY KEY,"
    " password_hash TEXT NOT NULL UNIQUE,"
    " start_digit INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " level INTEGER NOT NULL,"
    " hidden INTEGER NOT NULL,"
    " character_code INTEGER NOT NULL,"
    " entered_at INTEGER NOT NULL,"
    " proven INTEGER NOT NULL DEFAULT 0,"
    " game_hash TEXT);"
    "INSERT INTO entries_new (id, password_hash, start_digit, name, score, level, hidden, character_code, entered_at,"
    " proven, game_hash) SELECT id, zev_password_hash(password), zev_start_digit(password), name, score, level,"
    " hidden, character_code, entered_at, proven, game_hash FROM entries;"
    "DROP TABLE entries;"
    "ALTER TABLE entries_new RENAME TO entries;"
    "CREATE INDEX entries_by_score ON entries (score DESC, id);"
    "CREATE INDEX entries_by_mode ON entries (hidden, score DESC, id);"
    "CREATE INDEX entries_by_character ON entries (character_code, hidden, score DESC, id);"
    "CREATE UNIQUE INDEX entries_by_game ON entries (game_hash);"
    "CREATE INDEX entries_proven_by_score ON entries (proven, score DESC, id);"
    "CREATE INDEX entries_proven_by_mode ON entries (proven, hidden, score DESC, id);"
    "CREATE INDEX entries_proven_by_character ON entries (proven, character_code, hidden, score DESC, id);"
    "CREATE TABLE proofs_new ("
    " id INTEGER PRIMARY KEY,"
    " key TEXT NOT NULL UNIQUE,"
    " state INTEGER NOT NULL,"
    " password_hash TEXT NOT NULL,"
    " start_digit INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " level INTEGER NOT NULL,"
    " hidden INTEGER NOT NULL,"
    " character_code INTEGER NOT NULL,"
    " replay_sha256 TEXT NOT NULL,"
    " submitted_at INTEGER NOT NULL,"
    " finished_at INTEGER NOT NULL DEFAULT 0,"
    " reason TEXT NOT NULL DEFAULT '',"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " claim INTEGER NOT NULL DEFAULT 0,"
    " worker TEXT NOT NULL DEFAULT '',"
    " lease_until INTEGER NOT NULL DEFAULT 0,"
    " frames INTEGER NOT NULL DEFAULT 0,"
    " replay_ended INTEGER NOT NULL DEFAULT 0,"
    " replay_score INTEGER NOT NULL DEFAULT 0,"
    " replay_level INTEGER NOT NULL DEFAULT 0,"
    " replay_character INTEGER NOT NULL DEFAULT 0,"
    " entry_id INTEGER);"
    "INSERT INTO proofs_new (id, key, state, password_hash, start_digit, name, score, level, hidden, character_code,"
    " replay_sha256, submitted_at, finished_at, reason, attempts, claim, worker, lease_until, frames, replay_ended,"
    " replay_score, replay_level, replay_character, entry_id) SELECT id, key, state, zev_password_hash(password),"
    " zev_start_digit(password), name, score, level, hidden, character_code, replay_sha256, submitted_at,"
    " finished_at, reason, attempts, claim, worker, lease_until, frames, replay_ended, replay_score, replay_level,"
    " replay_character, entry_id FROM proofs;"
    "DROP TABLE proofs;"
    "ALTER TABLE proofs_new RENAME TO proofs;"
    "CREATE UNIQUE INDEX proofs_open_replay ON proofs (replay_sha256) WHERE state <> 3;"
    "CREATE UNIQUE INDEX proofs_open_password ON proofs (password_hash) WHERE state < 2;"
    "CREATE INDEX proofs_waiting ON proofs (state, id) WHERE state < 2;"
    "CREATE INDEX proofs_by_entry ON proofs (entry_id);",
};
// The step before which the key of the passwords' hashes is made.
constexpr int64_t HASHED_PASSWORDS = 2;


// The SQL functions the step to hashed passwords calls: the hash of a password under the key,
// and its start digit; NULL (which the new tables refuse) for a text that is no password.
void passwordHashFunction(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  // An SQL NULL has no text and stays NULL, which the NOT NULL of password_hash then turns into a
  // failed INSERT and so a rolled back migration.
  if (!text) return sqlite3_result_null(context);
  const std::string hash = passwordHash(*static_cast<const FormKey*>(sqlite3_user_data(context)), text);
  // TRANSIENT makes SQLite take its own copy now, because `hash` is gone when the function
  // returns.
  sqlite3_result_text(context, hash.c_str(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
}

// Takes the digit out of the password's text while the text still exists: after this step the
// tables hold a hash, from which the digit could not be read back.
void startDigitFunction(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  DecodedPassword decoded{};
  // One row with an unreadable password stops the whole step, since start_digit is NOT NULL in
  // both new tables. Nothing is skipped silently and the old tables stay.
  if (!text || decodePassword(text, decoded) != STATUS_OK) return sqlite3_result_null(context);
  sqlite3_result_int(context, decoded.startDigit);
}

// Runs one or more statements separated by semicolons, stopping at the first that fails. It opens
// no transaction itself; what ran before the failure is undone by the ROLLBACK in migrate().
bool exec(sqlite3* db, const std::string& sql, std::string& error) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = "migration failed: " + std::string(sqlite3_errmsg(db));
  return false;
}

// The key of the passwords' hashes, made and kept in the table `secrets`.
bool makePasswordKey(sqlite3* db, FormKey& key, std::string& error) {
  // There is no IF NOT EXISTS here: a table already present is an error, so an existing key is
  // never replaced. A new key would make every stored hash unmatchable. As this runs inside the
  // transaction of migrate(), a later failure takes the table and the key away again.
  if (!exec(db, "CREATE TABLE secrets (name TEXT PRIMARY KEY, value BLOB NOT NULL)", error)) return false;
  if (!randomBytes(key.data(), key.size())) {
    error = "no randomness for the passwords' key";
    return false;
  }
  sqlite3_stmt* s = nullptr;
  bool ok = sqlite3_prepare_v2(db, "INSERT INTO secrets (name, value) VALUES (?1, ?2)", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(s, 1, PASSWORD_KEY_NAME, -1, SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_bind_blob(s, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  if (!ok) error = "migration failed: " + std::string(sqlite3_errmsg(db));
  return ok;
}

// Reads the key back with its size checked before the copy, so that a value of another length
// cannot run past the end of `key`. A missing table, a missing row and a wrong size all end in the
// same message.
bool readPasswordKey(sqlite3* db, FormKey& key, std::string& error) {
  sqlite3_stmt* s = nullptr;
  bool ok = sqlite3_prepare_v2(db, "SELECT value FROM secrets WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(s, 1, PASSWORD_KEY_NAME, -1, SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_bytes(s, 0) == static_cast<int>(key.size());
  // The blob belongs to the statement and is gone after finalize, hence the copy first.
  if (ok) std::memcpy(key.data(), sqlite3_column_blob(s, 0), key.size());
  sqlite3_finalize(s);
  if (!ok) error = "the database has no key for its passwords' hashes";
  return ok;
}

// Takes the group's and others' rights from a file of the database, when it is there.
bool makePrivate(const std::string& file, std::string& error) {
  struct stat info;
  // A file that is not there counts as done, as -wal and -shm come and go with the connections.
  if (::stat(file.c_str(), &info) != 0) return errno == ENOENT;
  // 077 are the bits of group and others. Mode 0644 gives 044 here, so the file is changed to 0644
  // & 0700 = 0600; a file already 0600 gives 0 and is left alone.
  if ((info.st_mode & 077) == 0) return true;
  if (::chmod(file.c_str(), info.st_mode & 0700) != 0) {
    error = "cannot keep " + file + " from other users: " + std::strerror(errno);
    return false;
  }
  std::fprintf(stderr, "zevrankd: %s could be read by other users; it is now mode %o\n", file.c_str(),
               static_cast<unsigned>(info.st_mode & 0700));
  return true;
}

}  // namespace

// Has to run before this process opens the path with SQLite: closing any descriptor of a file
// drops the process's POSIX locks on it, and SQLite's own locks would go with them.
int32_t prepare(const std::string& path, std::string& error) {
  // The mode counts only for a file created here. One that exists keeps its rights and its
  // contents (there is no O_TRUNC), which is why makePrivate() follows.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return STATUS_FAILED;
  }
  ::close(fd);
  // The empty suffix is the database itself. The log beside it holds the same rows, so it needs
  // the same rights.
  for (const char* suffix : {"", "-wal", "-shm"})
    if (!makePrivate(path + suffix, error)) return STATUS_FAILED;
  return STATUS_OK;
}

// Changes nothing in the file. It belongs before migrate(), so that no step rewrites tables on top
// of damaged pages.
int32_t check(sqlite3* db, const std::string& path, std::string& error) {
  // The first few things it found, or its error when it cannot even read the file.
  std::vector<std::string> found;
  // quick_check answers with the single row "ok" or with one row per problem. Three of them are
  // kept, but the callback still returns 0 for the rest: another value would abort the query and
  // look like a failure to read the file.
  auto collect = [](void* to, int, char** values, char**) {
    auto& lines = *static_cast<std::vector<std::string>*>(to);
    if (values[0] && std::strcmp(values[0], "ok") != 0 && lines.size() < 3) lines.emplace_back(values[0]);
    return 0;
  };
  // When the check itself breaks off, SQLite's message replaces the lines collected so far.
  if (sqlite3_exec(db, "PRAGMA quick_check", collect, &found, nullptr) != SQLITE_OK) found = {sqlite3_errmsg(db)};
  if (found.empty()) return STATUS_OK;
  std::string what;
  // Joins the lines with "; " between them: two findings a and b become "a; b".
  for (const std::string& line : found) what += (what.empty() ? "" : "; ") + line;
  error = "the database " + path + " is damaged (" + what +
          "); it is left as it is. Stop every server on it, then put back the newest copy made with "
          "zevrankd --backup FILE (removing " + path + "-wal and " + path +
          "-shm), or keep what can still be read with: sqlite3 " + path + " .recover | sqlite3 NEW.sqlite, "
          "and start with --db sqlite:NEW.sqlite";
  return STATUS_FAILED;
}

// A new file starts at version 0 and goes through all the steps; a file at version 1 runs
// MIGRATIONS[1] and MIGRATIONS[2] and is then at version 3. A new step is appended at the end of
// the array: changing an old one would not reach files that are past it.
int32_t migrate(sqlite3* db, FormKey& passwordKey, std::string& error) {
  auto readVersion = [](void* to, int, char** values, char**) {
    *static_cast<int64_t*>(to) = values[0] ? std::strtoll(values[0], nullptr, 10) : 0;
    return 0;
  };
  // What the steps delete (the passwords' text among it) is overwritten, not only let go.
  if (!exec(db, "PRAGMA secure_delete=ON", error)) return STATUS_FAILED;
  // IMMEDIATE: two servers starting on one file take turns instead of both migrating.
  if (!exec(db, "BEGIN IMMEDIATE", error)) return STATUS_FAILED;
  int64_t version = 0;  // no row yet: nothing has been created
  // The newest version is the number of steps, so appending one raises it without another constant
  // to keep in line.
  const int64_t known = static_cast<int64_t>(std::size(MIGRATIONS));
  bool ok = exec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error);
  // With no row the callback is not called and `version` stays 0. This is read after BEGIN
  // IMMEDIATE, so a second server that had to wait sees the version the first one wrote.
  if (ok && sqlite3_exec(db, "SELECT version FROM schema_version", readVersion, &version, nullptr) != SQLITE_OK) {
    error = "migration failed: " + std::string(sqlite3_errmsg(db));
    ok = false;
  }
  // Refused before any step, as older code does not know what a newer schema means. The ROLLBACK
  // below leaves such a file as it was.
  if (ok && version > known) {
    error = "the database has schema version " + std::to_string(version) + ", newer than this server knows (" +
            std::to_string(known) + ")";
    ok = false;
  }
  for (int64_t v = version; ok && v < known; ++v) {
    if (v == HASHED_PASSWORDS) {
      // The key comes first, since the functions get a pointer to `passwordKey` and the next
      // step's INSERT ... SELECT calls them for each old row.
      ok = makePasswordKey(db, passwordKey, error) &&
           sqlite3_create_function_v2(db, "zev_password_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &passwordKey,
                                      passwordHashFunction, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "zev_start_digit", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &passwordKey,
                                      startDigitFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ok = ok && exec(db, MIGRATIONS[v], error);
  }
  // The new version is part of the same transaction as the steps, so the number and the tables
  // cannot disagree after a crash. DELETE and INSERT leave exactly one row, also where there was
  // none.
  ok = ok && exec(db, "DELETE FROM schema_version", error) &&
       exec(db, "INSERT INTO schema_version VALUES (" + std::to_string(known) + ")", error) && exec(db, "COMMIT", error);
  // Also ends the transaction when it was the COMMIT that failed.
  if (!ok) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  // Registering a name with no callback removes it. The functions hold a pointer to the caller's
  // key and have no use after the step; removing a name that was not registered does no harm.
  for (const char* name : {"zev_password_hash", "zev_start_digit"})
    sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!ok) return STATUS_FAILED;
  // The log's older pages held the passwords' text too.
  if (version > 0 && version <= HASHED_PASSWORDS && !exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", error))
    return STATUS_FAILED;
  // Read from the table even when it was just made, so that every start, with or without steps,
  // depends on the stored key.
  return readPasswordKey(db, passwordKey, error) ? STATUS_OK : STATUS_FAILED;
}

// Writes under the name `to`.partial and gives the file its real name last, so whoever sees `to`
// sees a finished copy. On each way out past the first check the partial name is removed.
int32_t backup(const std::string& path, const std::string& to, std::string& error) {
  struct stat info;
  // An early answer before any copying; the link() at the end decides, as the name may be taken
  // meanwhile.
  if (::stat(to.c_str(), &info) == 0) {
    error = to + " exists already; name a new file";
    return STATUS_FAILED;
  }
  const std::string partial = to + ".partial";
  sqlite3* from = nullptr;
  sqlite3* into = nullptr;
  // Read only and without CREATE: a mistyped source path fails instead of leaving an empty
  // database there.
  bool ok = sqlite3_open_v2(path.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  if (!ok) error = path + ": " + (from ? sqlite3_errmsg(from) : "cannot open");
  ::unlink(partial.c_str());
  // Creates the file 0600 before a row is written to it. The leftover of an earlier run was
  // removed just above, so the copy starts in an empty file.
  if (ok && prepare(partial, error) != STATUS_OK) ok = false;
  if (ok && sqlite3_open_v2(partial.c_str(), &into, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = partial + ": " + (into ? sqlite3_errmsg(into) : "cannot open");
    ok = false;
  }
  if (ok) {
    sqlite3_busy_timeout(from, 5000);
    sqlite3_backup* copy = sqlite3_backup_init(into, "main", from, "main");
    int rc = SQLITE_OK;
    // A page at a time would start over whenever the server writes; all at once copies one
    // state of the file, while readers and the server's writer go on.
    while (copy && (rc = sqlite3_backup_step(copy, -1)) != SQLITE_DONE) {
      // Busy and locked pass, so they are tried again after 50 ms; any other error ends the loop.
      // With -1 for all pages a single successful step already answers DONE.
      if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      sqlite3_sleep(50);
    }
    // SQLite records errors of a backup on the destination connection, so the message is taken
    // from `into`. finish also frees `copy` and is reached on failure too.
    if (!copy || sqlite3_backup_finish(copy) != SQLITE_OK || rc != SQLITE_DONE) {
      error = "the copy failed: " + std::string(sqlite3_errmsg(into));
      ok = false;
    }
  }
  // One file that stands alone, without a log beside it.
  if (ok && sqlite3_exec(into, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = "the copy failed: " + std::string(sqlite3_errmsg(into));
    ok = false;
  }
  // Closed before the file is opened again for fsync, so that SQLite has written and let go of
  // everything. Closing a null handle does nothing.
  sqlite3_close_v2(into);
  sqlite3_close_v2(from);
  // The copy is whole and on the disk before it takes its name.
  if (ok) {
    // fsync works on the file, not on the descriptor that wrote it, so a new read-only one is
    // enough.
    const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    // link() fails where the name is taken: an existing file is never replaced.
    if (ok && ::link(partial.c_str(), to.c_str()) != 0) {
      error = to + ": " + std::strerror(errno);
      ok = false;
    }
  }
  ::unlink(partial.c_str());
  return ok ? STATUS_OK : STATUS_FAILED;
}

}  // namespace zev::rankd::sqlite_file
