#include "tools/rankd/page_cache.h"

#include <zlib.h>

#include <cstdlib>

#include "tools/rankd/http_request.h"

namespace zev::rankd {
namespace {

using http::sameText;
using http::trimmed;

// Smaller pages gain too little from compression to pay for it.
constexpr size_t GZIP_FROM_BYTES = 1024;

// One more name in a Vary header, or the header itself.
void varyAlso(SiteResponse& r, std::string_view name) {
  for (auto& [header, value] : r.headers) {
    if (!sameText(header, "Vary")) continue;
    value.append(", ").append(name);
    return;
  }
  r.headers.emplace_back("Vary", std::string(name));
}

}  // namespace

struct PageCache::Kept {
  uint64_t version;
  SiteResponse page;
  std::list<std::string>::iterator place;
  std::once_flag zipping;
  std::string zipped;  // empty: not smaller, or not made
};

PageCache::PageCache(size_t maxPages, size_t maxBytes) : maxPages_(maxPages), maxBytes_(maxBytes) {}

PageCache::~PageCache() = default;

bool PageCache::find(const std::string& key, uint64_t version, bool gzip, SiteResponse& out) {
  std::shared_ptr<Kept> kept;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = pages_.find(key);
    if (at == pages_.end()) return false;
    if (at->second->version != version) {
      forget(at);
      return false;
    }
    kept = at->second;
    order_.splice(order_.begin(), order_, kept->place);
  }
  if (gzip && kept->page.body.size() >= GZIP_FROM_BYTES) {
    // Made once; whoever asks meanwhile waits for it rather than making it again.
    std::call_once(kept->zipping, [&] {
      std::string z = gzipped(kept->page.body);
      if (!z.empty() && z.size() < kept->page.body.size()) kept->zipped = std::move(z);
    });
    if (!kept->zipped.empty()) {
      out.status = kept->page.status;
      out.contentType = kept->page.contentType;
      out.headers = kept->page.headers;
      out.headers.emplace_back("Content-Encoding", "gzip");
      out.body = kept->zipped;
      return true;
    }
  }
  out = kept->page;
  return true;
}

void PageCache::keep(const std::string& key, uint64_t version, const SiteResponse& page) {
  auto kept = std::make_shared<Kept>();
  kept->version = version;
  kept->page = page;
  // The same address may come back compressed or not.
  varyAlso(kept->page, "Accept-Encoding");
  // The compressed form is never larger than the page.
  const size_t size = key.size() + 2 * page.body.size();
  if (size > maxBytes_ / 4) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto at = pages_.find(key);
  if (at != pages_.end()) {
    // Another thread made it too; the newer version stays.
    if (at->second->version >= version) return;
    forget(at);
  }
  while (!order_.empty() && (pages_.size() >= maxPages_ || bytes_ + size > maxBytes_)) forget(pages_.find(order_.back()));
  order_.push_front(key);
  kept->place = order_.begin();
  pages_.emplace(key, std::move(kept));
  bytes_ += size;
}

void PageCache::forget(std::unordered_map<std::string, std::shared_ptr<Kept>>::iterator at) {
  bytes_ -= at->first.size() + 2 * at->second->page.body.size();
  order_.erase(at->second->place);
  pages_.erase(at);
}

bool acceptsGzip(std::string_view acceptEncoding) {
  while (!acceptEncoding.empty()) {
    const size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? "" : acceptEncoding.substr(comma + 1);
    const size_t semicolon = item.find(';');
    const std::string_view coding = trimmed(item.substr(0, semicolon));
    if (!sameText(coding, "gzip") && coding != "*") continue;
    if (semicolon == std::string_view::npos) return true;
    // "q=0" (or 0.0, 0.000) refuses it; any other weight takes it.
    std::string_view weight = trimmed(item.substr(semicolon + 1));
    if (weight.size() < 2 || (weight[0] | 0x20) != 'q' || weight[1] != '=') return true;
    weight.remove_prefix(2);
    return std::strtod(std::string(weight).c_str(), nullptr) > 0;
  }
  return false;
}

std::string gzipped(std::string_view bytes) {
  z_stream z{};
  // 15 + 16: a window of 32 KiB with the gzip header and trailer.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : "";
}

}  // namespace zev::rankd
