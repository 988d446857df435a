#pragma once
// The web ranking's pages, apart from HTTP itself: a request as the server has parsed it goes
// in, the response to send comes out. The HTTP layer (http_server.h) and the fuzz target both
// drive this.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/rankd/entry_checks.h"
#include "tools/rankd/form_token.h"
#include "tools/rankd/ranking_store.h"

namespace zev::rankd {

constexpr const char* ENTRY_PATH = "/hiscore_enter.shtml";
constexpr const char* TABLE_PATH = "/hiscore.shtml";
constexpr const char* TABLE_JSON_PATH = "/hiscore.json";
constexpr const char* PROOF_PATH = "/proof/";    // then the proof's key, or the key and ".json"
constexpr const char* REPLAY_PATH = "/replay/";  // then a proven entry's id and ".zrp"
constexpr int TABLE_ROWS_PER_PAGE = 50;
constexpr int JSON_ROWS_MAX = 200;

struct UploadedFile {
  std::string filename;  // as the browser named it
  std::string content;
};

struct SiteRequest {
  std::string method;  // GET, HEAD or POST
  std::string path;    // decoded, without the query
  std::string target;  // path and query as sent, for the language switch's way back
  std::multimap<std::string, std::string> params;  // query and form fields, decoded
  std::multimap<std::string, UploadedFile> files;  // the file fields of a multipart form
  std::string acceptLanguage;
  std::string acceptEncoding;
  std::string cookies;  // the Cookie header
  int64_t now = 0;      // seconds since 1970
};

struct SiteResponse {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;  // already encoded as its Content-Encoding header says, when it has one
  std::vector<std::pair<std::string, std::string>> headers;
};

constexpr uint64_t DEFAULT_REPLAY_MAX_BYTES = 4u << 20;

struct SiteOptions {
  bool secureCookies = false;  // the public address is https: cookies only travel over it
  bool passwordEntries = false;  // an entry without a replay goes into the password-only list
  uint64_t maxReplayBytes = DEFAULT_REPLAY_MAX_BYTES;
  std::function<void()> proofQueued;  // told of every proof this site queues
  std::string playFolder;      // the web build served under /play/ (none: not served)
};

class PageCache;

class Site {
 public:
  Site(RankingStore& store, const FormKey& key, SiteOptions options = {});

  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
  ~Site();

  SiteResponse handle(const SiteRequest& request) const;

  // The answer from the pages kept, without the database: false when it is not kept (or not
  // one that is kept, or the ranking has changed since).
  bool cachedResponse(const SiteRequest& request, SiteResponse& out) const;

  // The page for a status the HTTP layer produces by itself (404, 413, 429, ...).
  SiteResponse errorPage(const SiteRequest& request, int status) const;

  static bool isEntry(const SiteRequest& request) {
    return request.method == "POST" && request.path == ENTRY_PATH;
  }

 private:
  struct Context;

  SiteResponse home(const Context& c) const;
  SiteResponse entryForm(const Context& c) const;
  SiteResponse submitEntry(const Context& c) const;
  SiteResponse table(const Context& c) const;
  SiteResponse tableJson(const Context& c) const;
  SiteResponse switchLanguage(const Context& c) const;
  SiteResponse staticFile(const Context& c) const;
  // proof_pages.cpp: a replay sent with the entry, the proof's page, a proven entry's replay.
  SiteResponse submitProof(const Context& c, const CheckedPassword& password, const std::string& name,
                           const UploadedFile& replay) const;
  SiteResponse proofPage(const Context& c) const;
  SiteResponse replayDownload(const Context& c) const;
  SiteResponse game(const Context& c) const;

  RankingStore& store_;
  FormKey key_;
  SiteOptions options_;
  std::unique_ptr<PageCache> cache_;
};

// The value of one cookie in a Cookie header, or "" when it is not there.
std::string cookieValue(std::string_view header, std::string_view name);

}  // namespace zev::rankd
