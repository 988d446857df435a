#pragma once
// The game in a page, as the site serves it: /play/ is the web build's folder (make web's
// build/web), /watch/ID the same page playing entry ID's replay. Everything under them has a
// Content-Security-Policy of its own, which lets the page run its WebAssembly and nothing else.

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/rankd/site.h"

namespace zev::rankd {

constexpr const char* PLAY_PATH = "/play/";
constexpr const char* WATCH_PATH = "/watch/";

// The policy of the game's pages: scripts and the WebAssembly only from the site, no inline
// script, connections only back to the site.
constexpr const char* PLAY_SECURITY_POLICY =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// The page that plays a proven entry's replay.
std::string watchLink(int64_t entryId);

bool isPlayRequest(std::string_view path);
bool isWatchRequest(std::string_view path);

// A file of the web build in folder: the page (never cached, /play and /play/ being the page
// too), or a file whose name carries its content's hash (cached for good). The stored gzip or
// brotli form goes out when the client takes it. A name that is not a plain file name of the
// folder, or no folder at all, is 404; status then says so and the body is empty.
SiteResponse playFile(const SiteRequest& request, const std::string& folder);

// The page for /watch/ID (the page fetches the replay itself), 404 for anything else there.
SiteResponse watchPage(const SiteRequest& request, const std::string& folder);

// Which of the stored forms the client takes, by its Accept-Encoding header.
struct AcceptedEncodings {
  bool br = false;
  bool gzip = false;
};
AcceptedEncodings acceptedEncodings(std::string_view acceptEncoding);

}  // namespace zev::rankd
