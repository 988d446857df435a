#include "tools/rankd/ranking_store.h"

#include "common/status.h"
#include "files/per_user_path.h"

namespace zev::rankd {

int32_t openRankingStore(const std::string& url, std::unique_ptr<RankingStore>& out, std::string& error,
                         const StoreOptions& options) {
  if (url.rfind("sqlite:", 0) == 0) return openSqliteStore(url.substr(7), options, out, error);
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return openPostgresStore(url, options, out, error);
  error = "unknown database address (use sqlite:PATH or postgresql://...)";
  return STATUS_BAD_PARAMETER;
}

int32_t defaultDatabaseUrl(std::string& url) {
  std::string path;
  if (perUserPath(MAKER_FOLDER, "ranking.sqlite", &path) != STATUS_OK) return STATUS_FAILED;
  url = "sqlite:" + path;
  return STATUS_OK;
}

}  // namespace zev::rankd
