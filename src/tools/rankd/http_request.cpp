/*
 * Turns the bytes of a request into checked pieces, or gives the status that refuses them.
 * HeadScanner::scan measures the head in a growing buffer, parseHead takes exactly that slice and
 * fills a RequestHead, and bodyLength reads from its headers how much body follows. percentDecode,
 * parseQuery and parseMultipart split and decode the target and the forms. HeadScanner alone keeps
 * state between calls. The views that trimmed and withoutEnd return point into the caller's text,
 * which has to outlive them.
 */
#include "tools/rankd/http_request.h"

#include <algorithm>
#include <cstring>

namespace zev::rankd::http {
namespace {

// Space, controls and bytes past ASCII fail the range test, the separators the list. So "Host "
// with a space before its colon is no token, and parseHead refuses such a field.
bool isTokenChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;
  return std::strchr("\"(),/:;<=>?@[\\]{}", c) == nullptr;
}

bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

// A line without its "\n" and the "\r" before it.
std::string_view withoutEnd(std::string_view line) {
  // One of each goes: "a\r\r\n" leaves "a\r", and parseHead refuses a "\r" left in a field's
  // value.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of one parameter of a header value ("form-data; name=\"x\""), unquoted; false when
// it is not there.
bool headerParameter(std::string_view value, std::string_view name, std::string& out) {
  size_t at = value.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = trimmed(value.substr(at + 1));
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = trimmed(rest.substr(0, equals));
    rest = trimmed(rest.substr(equals + 1));
    std::string text;
    size_t next = 0;
    if (!rest.empty() && rest.front() == '"') {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // A backslash takes the next character literally, so an escaped quote does not end the
        // text.
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        text += rest[i];
      }
      if (i >= rest.size()) return false;  // no closing quote
      // Searching from the closing quote keeps a ';' inside the quotes from splitting: after
      // name="a;b"; comes the next parameter, not b.
      next = rest.find(';', i);
    } else {
      next = rest.find(';');
      text = std::string(trimmed(rest.substr(0, next)));
    }
    if (sameText(key, name)) {
      out = std::move(text);
      return true;
    }
    if (next == std::string_view::npos) return false;
    // `next` is an offset into `rest`, so `value` and `at` have to move together.
    value = rest;
    at = next;
  }
  return false;
}

}  // namespace

// Folds A to Z by hand, so the locale plays no part; other bytes must match exactly.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The pointer leads into `headers` and is good only until that vector changes. keepAlive and
// bodyLength walk the list themselves, because repeated fields matter to them.
const std::string* RequestHead::find(std::string_view name) const {
  for (const Header& h : headers)
    if (sameText(h.name, name)) return &h.value;
  return nullptr;
}

std::string RequestHead::value(std::string_view name) const {
  const std::string* v = find(name);
  return v ? *v : std::string();
}

bool RequestHead::keepAlive() const {
  bool close = false, keep = false;
  for (const Header& h : headers) {
    if (!sameText(h.name, "Connection")) continue;
    // The field may repeat and may hold a list, so all options are collected before deciding:
    // "keep-alive, close" closes, in either order.
    std::string_view rest = h.value;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view option = trimmed(rest.substr(0, comma));
      close = close || sameText(option, "close");
      keep = keep || sameText(option, "keep-alive");
      rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
    }
  }
  return !close && (minorVersion >= 1 || keep);
}

// Resumes at scanned_ but looks back up to two bytes, so the bytes already seen must stay in the
// buffer. In "GET / HTTP/1.1\r\n\r\n" the "\n" at index 15 sets lineEnd_ to 16, and the one at 17
// gives `end` 18. A complete head is returned without a limit check, which parseHead makes itself.
// lineEnd_ is never reset, so another head needs a fresh scanner.
int HeadScanner::scan(std::string_view bytes, const HeadLimits& limits, size_t& end) {
  end = 0;
  for (size_t i = scanned_; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    if (lineEnd_ == 0) {
      // The request line's own "\n" cannot be the blank line; skipping it also guarantees i >= 1
      // below.
      lineEnd_ = i + 1;
      continue;
    }
    // An empty line ends the head: "\n\n" or "\n\r\n".
    if (bytes[i - 1] == '\n' || (bytes[i - 1] == '\r' && i >= 2 && bytes[i - 2] == '\n')) {
      scanned_ = i + 1;
      end = i + 1;
      return 0;
    }
  }
  scanned_ = bytes.size();
  // The 2 is room for "\r\n", which the limit does not count: with a limit of 8192, 8194 bytes
  // still pass.
  if (lineEnd_ == 0) return bytes.size() > limits.lineBytes + 2 ? 414 : 0;
  if (lineEnd_ > limits.lineBytes + 2) return 414;
  // The fields may end in one more blank line than their limit counts.
  return bytes.size() - lineEnd_ > limits.fieldBytes + 2 ? 431 : 0;
}

// `out` may be partly filled when the result is not 0, so it is usable only after a 0.
int parseHead(std::string_view head, const HeadLimits& limits, RequestHead& out) {
  size_t newline = head.find('\n');
  if (newline == std::string_view::npos) return 400;
  const std::string_view line = withoutEnd(head.substr(0, newline + 1));
  if (line.size() > limits.lineBytes) return 414;
  const size_t first = line.find(' ');
  // Exactly two spaces are allowed: in "GET / HTTP/1.1" they stand at 3 and 5.
  const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return 400;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!isToken(method) || target.empty() || target.front() != '/') return 400;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return 400;
  if (version == "HTTP/1.1") {
    out.minorVersion = 1;
  } else if (version == "HTTP/1.0") {
    out.minorVersion = 0;
  } else {
    // 505 needs the shape of "HTTP/2.0"; "HTTP/2" is merely malformed and gets 400.
    return version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.' ? 505 : 400;
  }
  out.method = std::string(method);
  out.target = std::string(target);
  out.headers.clear();

  std::string_view fields = head.substr(newline + 1);
  if (fields.size() > limits.fieldBytes + 2) return 431;
  while (!fields.empty()) {
    newline = fields.find('\n');
    if (newline == std::string_view::npos) return 400;
    const std::string_view field = withoutEnd(fields.substr(0, newline + 1));
    fields.remove_prefix(newline + 1);
    // Bytes after the blank line mean that `head` was not cut where the scanner ended it.
    if (field.empty()) return fields.empty() ? 0 : 400;
    // A line that continues the one before (obsolete folding) is refused, as RFC 9112 allows.
    if (field.front() == ' ' || field.front() == '\t') return 400;
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos || !isToken(field.substr(0, colon))) return 400;
    const std::string_view value = trimmed(field.substr(colon + 1));
    for (char c : value)
      if (c == '\0' || c == '\r' || c == '\n') return 400;
    if (out.headers.size() >= limits.fieldCount) return 431;
    out.headers.push_back({std::string(field.substr(0, colon)), std::string(value)});
  }
  return 400;  // no blank line at the end
}

// Looks at repeated fields too, because lengths that disagree leave it unclear where the body ends
// and the next request begins.
int bodyLength(const RequestHead& head, uint64_t max, uint64_t& length) {
  length = 0;
  bool known = false;
  bool tooLarge = false;
  for (const Header& h : head.headers) {
    if (sameText(h.name, "Transfer-Encoding")) return 411;
    if (!sameText(h.name, "Content-Length")) continue;
    // "5" or a list of equal lengths ("5, 5"), as a proxy that merged fields may send.
    std::string_view rest = h.value;
    // The body runs once even for an empty value, which is thereby refused with 400.
    do {
      const size_t comma = rest.find(',');
      const std::string_view item = trimmed(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
      if (item.empty() || !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 400;
      uint64_t n = 0;
      bool huge = false;
      for (char c : item) {
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, since n * 10 + digit would wrap around. With n =
        // 1844674407370955161 a digit 5 still fits (it gives UINT64_MAX), while a 6 is huge.
        if (n > (UINT64_MAX - digit) / 10) {
          huge = true;
          break;
        }
        n = n * 10 + digit;
      }
      // Two lengths too large to hold count as equal without a look at their digits, as both lead
      // to 413.
      if (known && (huge != tooLarge || (!huge && n != length))) return 400;
      known = true;
      tooLarge = huge;
      length = n;
    } while (!rest.empty());
  }
  // Decided after the loop, so that a malformed or conflicting length further on still gets its
  // 400. A length equal to `max` passes.
  if (tooLarge || length > max) return 413;
  return 0;
}

// The views point at literals and stay valid without an owner. serializeResponse writes "Status"
// in place of an empty one.
std::string_view reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "";
  }
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // i + 2 < size makes sure that both digits exist: "%41" gives 4 * 16 + 1 = 65, an 'A', while a
    // final "%4" stays. Decoded text is not decoded again, so "%2541" becomes "%41".
    if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += plusIsSpace && c == '+' ? ' ' : c;
    }
  }
  return out;
}

// Splits first and decodes afterwards, so "%26" in a value is a plain '&' and no separator. `out`
// is not cleared: readForm adds a form's fields to those of the query, and repeated names all
// stay.
void parseQuery(std::string_view query, std::multimap<std::string, std::string>& out) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
    // The first '=' splits: "a=b=c" is a with the value "b=c". A field without a name is dropped.
    const size_t equals = field.find('=');
    const std::string_view name = field.substr(0, equals);
    if (name.empty()) continue;
    out.emplace(percentDecode(name, true),
                equals == std::string_view::npos ? std::string() : percentDecode(field.substr(equals + 1), true));
  }
}

// Lower case lets callers compare with ==: "Text/HTML; charset=utf-8" gives "text/html".
std::string mediaType(std::string_view contentType) {
  std::string type(trimmed(contentType.substr(0, contentType.find(';'))));
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return type;
}

// `at` moves only past bytes already matched, so it never exceeds body.size() and substr cannot
// throw. After false, `out` may hold the parts read so far.
bool parseMultipart(std::string_view contentType, std::string_view body, size_t maxParts,
                    std::vector<FormPart>& out) {
  out.clear();
  std::string boundary;
  if (mediaType(contentType) != "multipart/form-data" || !headerParameter(contentType, "boundary", boundary) ||
      boundary.empty() || boundary.size() > 70)
    return false;
  const std::string delimiter = "--" + boundary;
  const std::string between = "\r\n" + delimiter;
  // The first delimiter opens the body, or ends a preamble.
  size_t at = 0;
  if (body.substr(0, delimiter.size()) != delimiter) {
    at = body.find(between);
    if (at == std::string_view::npos) return false;
    // Skips the "\r\n", so that `at` stands on the dashes, as it does without a preamble.
    at += 2;
  }
  at += delimiter.size();
  for (;;) {
    // Tested before the count, so a body of exactly maxParts parts passes. What follows the
    // closing delimiter is ignored.
    if (body.substr(at, 2) == "--") return true;
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
    // Also refuses a longer word that begins with the boundary, such as "--abcd" for abc.
    if (body.substr(at, 2) != "\r\n") return false;
    at += 2;
    if (out.size() >= maxParts) return false;
    FormPart part;
    std::string disposition;
    // The part's header fields, up to an empty line.
    for (;;) {
      const size_t lineEnd = body.find("\r\n", at);
      if (lineEnd == std::string_view::npos) return false;
      const std::string_view line = body.substr(at, lineEnd - at);
      at = lineEnd + 2;
      if (line.empty()) break;
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) return false;
      const std::string_view name = trimmed(line.substr(0, colon));
      const std::string_view value = trimmed(line.substr(colon + 1));
      if (sameText(name, "Content-Disposition")) disposition = std::string(value);
      if (sameText(name, "Content-Type")) part.contentType = std::string(value);
    }
    if (mediaType(disposition) != "form-data" || !headerParameter(disposition, "name", part.name) ||
        part.name.empty())
      return false;
    // The result is ignored because a text field has no filename.
    headerParameter(disposition, "filename", part.filename);
    // The "\r\n" before the delimiter belongs to the delimiter, so the content does not end in it.
    const size_t contentEnd = body.find(between, at);
    if (contentEnd == std::string_view::npos) return false;
    part.content = std::string(body.substr(at, contentEnd - at));
    out.push_back(std::move(part));
    at = contentEnd + between.size();
  }
}

}  // namespace zev::rankd::http
