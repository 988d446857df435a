#pragma once
// Pages and JSON answers kept as they were made, until the ranking they show changes: each is
// kept with the store's ranking version it was made from, and a newer version makes it stale.
// A page's gzip form is made the first time a client that takes gzip asks for it, and kept
// with it. The oldest pages go first when the cache is full.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tools/rankd/site.h"

namespace zev::rankd {

class PageCache {
 public:
  explicit PageCache(size_t maxPages = 4096, size_t maxBytes = size_t{64} << 20);
  ~PageCache();
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  // The page kept under `key` when it was made at `version`, compressed when `gzip` and the
  // compressed form is the smaller.
  bool find(const std::string& key, uint64_t version, bool gzip, SiteResponse& out);
  void keep(const std::string& key, uint64_t version, const SiteResponse& page);

 private:
  struct Kept;
  void forget(std::unordered_map<std::string, std::shared_ptr<Kept>>::iterator at);

  size_t maxPages_;
  size_t maxBytes_;
  size_t bytes_ = 0;
  std::mutex mutex_;
  std::list<std::string> order_;  // the most recently used first
  std::unordered_map<std::string, std::shared_ptr<Kept>> pages_;
};

// Whether an Accept-Encoding header takes gzip (not with q=0).
bool acceptsGzip(std::string_view acceptEncoding);

// The gzip form of `bytes`, or "" when it cannot be made.
std::string gzipped(std::string_view bytes);

}  // namespace zev::rankd
