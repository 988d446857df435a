/*
 * Builds the two texts that leave the server for a request: the bytes of the answer and the line
 * of the log. serializeResponse joins the site's response with the framing and the default
 * headers; logLine passes the client's text through appendLogSafe. The one state kept between
 * calls is httpDate's text, separate for each thread and so without a lock.
 */
#include "tools/rankd/http_response.h"

#include <cstdio>
#include <ctime>

#include "tools/rankd/http_request.h"

namespace zev::rankd::http {
namespace {

// Every answer carries these unless the site gave its own value (the game's pages bring their
// own policy).
const std::pair<std::string_view, std::string_view> DEFAULT_HEADERS[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    // The entry form's address holds a password; no link may pass it on.
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; frame-ancestors 'none'; "
     "base-uri 'none'"},
};

// Spaces are encoded too, so they only ever separate fields; a newline becomes "%0A". The cast to
// unsigned keeps u >> 4 within 0 to 15 for bytes past 0x7F.
void appendLogSafe(std::string& line, std::string_view text) {
  static const char DIGITS[] = "0123456789ABCDEF";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F && u != '"' && u != '\\') {
      line += c;
    } else {
      line += '%';
      line += DIGITS[u >> 4];
      line += DIGITS[u & 15];
    }
  }
}

// Both texts go out unchanged, so neither may hold a line break, which would begin another field.
void appendField(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

std::string httpDate() {
  // Made once a second per thread: every answer carries it.
  thread_local std::time_t madeFor = 0;
  thread_local char text[40] = "";
  const std::time_t now = std::time(nullptr);
  if (now != madeFor) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    // %a and %b follow the process's locale; the English names that HTTP wants need LC_TIME to
    // stay "C".
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    madeFor = now;
  }
  return text;
}

std::string serializeResponse(const SiteResponse& response, const Framing& framing) {
  std::string out;
  out.reserve(512 + (framing.headOnly ? 0 : response.body.size()));
  const std::string_view reason = reasonPhrase(response.status);
  out.append("HTTP/1.1 ").append(std::to_string(response.status)).append(" ").append(reason.empty() ? "Status" : reason).append("\r\n");
  if (!response.contentType.empty()) appendField(out, "Content-Type", response.contentType);
  // The full size even with headOnly, where the body itself is left out below.
  appendField(out, "Content-Length", std::to_string(response.body.size()));
  appendField(out, "Date", httpDate());
  // Only the defaults are checked for repeats, so a Content-Length or Date among these would go
  // out twice.
  for (const auto& [name, value] : response.headers) appendField(out, name, value);
  for (const auto& [name, value] : DEFAULT_HEADERS) {
    bool given = false;
    for (const auto& header : response.headers) given = given || sameText(header.first, name);
    if (!given) appendField(out, name, value);
  }
  if (framing.close)
    appendField(out, "Connection", "close");
  else if (framing.keepAliveSaid)
    appendField(out, "Connection", "keep-alive");
  out.append("\r\n");
  if (!framing.headOnly) out.append(response.body);
  return out;
}

std::string logLine(const LogFields& f) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = stamp;
  line += ' ';
  appendLogSafe(line, f.address);
  line += ' ';
  appendLogSafe(line, f.method);
  line += ' ';
  appendLogSafe(line, f.path);
  line += ' ' + std::to_string(f.status) + ' ' + std::to_string(f.bytes);
  // A negative time leaves the field out; 1.5 is written as " 1.50ms".
  if (f.milliseconds >= 0) {
    char took[32];
    std::snprintf(took, sizeof took, " %.2fms", f.milliseconds);
    line += took;
  }
  line += '\n';
  return line;
}

}  // namespace zev::rankd::http
