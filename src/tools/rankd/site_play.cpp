/*
 * Serves the files of a web build from one flat folder, and the watch addresses that open the same
 * start page. A request's path is first matched by isPlayRequest or isWatchRequest; playFile and
 * watchPage then rely on that match when they cut off the prefix. Both end in fileResponse, which
 * checks the name, picks a stored compressed form the browser accepts, and sets the caching and
 * security headers. Nothing is compressed here and no state is kept between requests, so each
 * answer comes from the disk.
 */
#include "tools/rankd/site_play.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zev::rankd {
namespace {

// No file of the web build comes near this; a larger one is not served.
constexpr std::uintmax_t LARGEST_FILE = 32u << 20;

// substr clamps to the text's length, so a text shorter than start simply compares unequal.
bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool endsWith(std::string_view text, std::string_view end) {
  // The length test must come first: without it the unsigned subtraction would wrap and substr
  // would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Letters, digits, '.', '-' and '_', not starting with a dot: a name in the folder, never a
// path out of it.
bool plainName(std::string_view name) {
  // Refusing a leading dot rules out "." and ".." as well as hidden files.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

// NAME.HASH.EXT with sixteen hex digits of hash, as make web names what the page downloads.
bool hashedName(std::string_view name) {
  // In "game.0123456789abcdef.js" the last dot is at 21, the hash fills 5 to 20 and the dot before
  // it is at 4. A last dot below 17 leaves no room for both, and the indexes below would wrap.
  const size_t last = name.rfind('.');
  if (last == std::string_view::npos || last < 17) return false;
  const std::string_view hash = name.substr(last - 16, 16);
  if (name[last - 17] != '.') return false;
  for (char c : hash)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

const char* contentTypeOf(std::string_view name) {
  if (endsWith(name, ".html")) return "text/html; charset=utf-8";
  if (endsWith(name, ".js")) return "text/javascript; charset=utf-8";
  if (endsWith(name, ".css")) return "text/css; charset=utf-8";
  if (endsWith(name, ".wasm")) return "application/wasm";
  if (endsWith(name, ".png")) return "image/png";
  return "application/octet-stream";
}

// Reads a regular file of at most LARGEST_FILE bytes into out, replacing what was there. An empty
// file counts as success. The error_code overloads turn a missing file into false instead of an
// exception.
bool readWhole(const std::filesystem::path& path, std::string& out) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > LARGEST_FILE) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

SiteResponse notFound() {
  SiteResponse r;
  r.status = 404;
  return r;
}

// The checks run on the bare name, before a suffix is added, and an empty folder setting answers
// 404 without touching the disk.
SiteResponse fileResponse(const SiteRequest& request, const std::string& folder, const std::string& name) {
  if (folder.empty() || !plainName(name)) return notFound();
  const std::filesystem::path path = std::filesystem::path(folder) / name;
  SiteResponse r;
  const AcceptedEncodings accepted = acceptedEncodings(request.acceptEncoding);
  struct Form {
    bool taken;
    const char* suffix;
    const char* encoding;
  };
  // make web stores every file in both forms; one that is missing falls back to the next.
  const Form forms[] = {{accepted.br, ".br", "br"}, {accepted.gzip, ".gz", "gzip"}, {true, "", nullptr}};
  bool found = false;
  for (const Form& form : forms) {
    // Order decides, not the browser's q weights: br is tried before gzip, and the plain file,
    // always acceptable here, comes last.
    if (!form.taken || !readWhole(path.string() + form.suffix, r.body)) continue;
    if (form.encoding) r.headers.emplace_back("Content-Encoding", form.encoding);
    found = true;
    break;
  }
  if (!found) return notFound();
  // The type follows the requested name, not the stored one: game.wasm read from game.wasm.br is
  // still application/wasm, with the compression told by Content-Encoding alone.
  r.contentType = contentTypeOf(name);
  r.headers.emplace_back("Vary", "Accept-Encoding");
  // A year's caching suits only names that carry a hash, since new content then gets a new name.
  // Others, such as index.html, must be revalidated before reuse, so that a new build is noticed.
  r.headers.emplace_back("Cache-Control", hashedName(name) ? "public, max-age=31536000, immutable" : "no-cache");
  r.headers.emplace_back("Content-Security-Policy", PLAY_SECURITY_POLICY);
  return r;
}

}  // namespace

std::string watchLink(int64_t entryId) { return std::string(WATCH_PATH) + std::to_string(entryId); }

bool isPlayRequest(std::string_view path) { return path == "/play" || startsWith(path, PLAY_PATH); }

bool isWatchRequest(std::string_view path) { return startsWith(path, WATCH_PATH); }

// Splits an Accept-Encoding header at its commas: "gzip;q=0, br" refuses gzip and takes br.
// Codings other than these two, "*" included, are ignored.
AcceptedEncodings acceptedEncodings(std::string_view accept) {
  AcceptedEncodings taken;
  while (!accept.empty()) {
    const size_t comma = accept.find(',');
    std::string_view item = accept.substr(0, comma);
    accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
    const size_t semicolon = item.find(';');
    std::string_view coding = item.substr(0, semicolon);
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
    auto trim = [](std::string_view s) {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
      return s;
    };
    coding = trim(coding);
    rest = trim(rest);
    // "q=0" (also "q=0.0", "q=0.00") refuses the coding.
    bool refused = false;
    if (startsWith(rest, "q=") || startsWith(rest, "Q=")) {
      refused = true;
      // One other character, such as the 5 in "q=0.5", makes the weight count as accepted.
      for (char c : rest.substr(2))
        if (c != '0' && c != '.') refused = false;
    }
    if (refused) continue;
    std::string lower;
    for (char c : coding) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "br") taken.br = true;
    if (lower == "gzip" || lower == "x-gzip") taken.gzip = true;
  }
  return taken;
}

// The path must have passed isPlayRequest, as substr throws on one shorter than the prefix.
SiteResponse playFile(const SiteRequest& request, const std::string& folder) {
  if (request.path == "/play") {
    SiteResponse r;
    r.status = 301;
    r.headers.emplace_back("Location", PLAY_PATH);
    return r;
  }
  std::string name = request.path.substr(std::string_view(PLAY_PATH).size());
  if (name.empty()) name = "index.html";
  return fileResponse(request, folder, name);
}

// The id is only checked for form, not looked up; every well-formed one gets the same index.html.
// One trailing slash is allowed.
SiteResponse watchPage(const SiteRequest& request, const std::string& folder) {
  std::string_view id = std::string_view(request.path).substr(std::string_view(WATCH_PATH).size());
  if (!id.empty() && id.back() == '/') id.remove_suffix(1);
  // Eighteen digits always fit an int64_t, the type watchLink writes ids from.
  if (id.empty() || id.size() > 18) return notFound();
  for (char c : id)
    if (!std::isdigit(static_cast<unsigned char>(c))) return notFound();
  return fileResponse(request, folder, "index.html");
}

}  // namespace zev::rankd
