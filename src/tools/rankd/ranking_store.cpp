/*
 * Opens the store that a database address names by its scheme, supplies a per-user SQLite address
 * where none is given, and hashes a password for storage or makes its text again from the record.
 */
#include "tools/rankd/ranking_store.h"

#include <sys/stat.h>

#include "common/status.h"
#include "files/per_user_path.h"
#include "game/ranking_password.h"

namespace zev::rankd {

int32_t openRankingStore(const std::string& url, std::unique_ptr<RankingStore>& out, std::string& error,
                         const StoreOptions& options) {
  // The path is what follows the seven characters of "sqlite:"; a PostgreSQL address is passed on
  // whole.
  if (url.rfind("sqlite:", 0) == 0) return openSqliteStore(url.substr(7), options, out, error);
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return openPostgresStore(url, options, out, error);
  error = "unknown database address (use sqlite:PATH or postgresql://...)";
  return STATUS_BAD_PARAMETER;
}

std::string passwordHash(const FormKey& key, std::string_view canonical) {
  return keyedHash(key, "ranking-password", canonical);
}

std::string passwordOf(const RankingEntry& e) { return makePassword(e.score, e.level, e.character, e.startDigit); }

int32_t defaultDatabaseUrl(std::string& url) {
  std::string path;
  // A folder made here for the database is the server's alone (the start-up has one thread).
  const mode_t before = umask(077);
  const int32_t status = perUserPath(MAKER_FOLDER, "ranking.sqlite", &path);
  // Restored before the status is looked at: the mask belongs to the whole process, and a failed
  // call must not leave it narrowed.
  umask(before);
  if (status != STATUS_OK) return STATUS_FAILED;
  url = "sqlite:" + path;
  return STATUS_OK;
}

}  // namespace zev::rankd
