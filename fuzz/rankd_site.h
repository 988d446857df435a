#pragma once
// The web ranking's site over a real SQLite file of its own, for the fuzz targets that drive its
// forms: in memory where the machine has a memory file system (every accepted entry is a
// synchronous commit), removed when the process ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/rankd/ranking_store.h"
#include "tools/rankd/site.h"

namespace zev::fuzz {

struct RankdSite {
  std::string folder;
  std::unique_ptr<rankd::RankingStore> store;
  std::unique_ptr<rankd::Site> site;

  explicit RankdSite(rankd::SiteOptions options = {}) {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/zev-fuzz-rankd-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    std::string error;
    if (rankd::openRankingStore("sqlite:" + folder + "/ranking.sqlite", store, error) != 0) std::abort();
    rankd::FormKey key{};
    site = std::make_unique<rankd::Site>(*store, key, options);
  }
  ~RankdSite() {
    site.reset();
    store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace zev::fuzz
