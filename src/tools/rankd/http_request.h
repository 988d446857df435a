#pragma once
// HTTP/1.1 requests as zevrankd reads them off a connection: the head (request line and header
// fields) checked against size limits before anything else is looked at, the body's length
// known and checked before a byte of it is read, and the forms a body may carry. Pure code over
// bytes, so the fuzz target and the tests drive it directly.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zev::rankd::http {

struct HeadLimits {
  size_t lineBytes = 8 * 1024;    // the request line; longer is 414
  size_t fieldBytes = 16 * 1024;  // the header fields together; more is 431
  size_t fieldCount = 100;        // more is 431
};

struct Header {
  std::string name;  // as sent; compared without regard to case
  std::string value;
};

struct RequestHead {
  std::string method;
  std::string target;  // as sent: the path and the query
  int minorVersion = 1;  // HTTP/1.0 or HTTP/1.1
  std::vector<Header> headers;

  // The first field of that name, or nullptr.
  const std::string* find(std::string_view name) const;
  std::string value(std::string_view name) const;
  // The connection stays open after the answer (HTTP/1.1 unless "close", HTTP/1.0 only with
  // "keep-alive").
  bool keepAlive() const;
};

// Finds the end of a head as its bytes arrive, looking at each byte once however the head is cut
// up (a head that comes a byte at a time costs no more than one that comes whole).
class HeadScanner {
 public:
  // 0 with `end` the length of the complete head (up to and with its blank line), or 0 with
  // `end` 0 while it has not come whole; or the status that refuses it already: 414 for a request
  // line past its limit, 431 for fields past theirs. `bytes` only ever grows between calls.
  int scan(std::string_view bytes, const HeadLimits& limits, size_t& end);

 private:
  size_t scanned_ = 0;
  size_t lineEnd_ = 0;  // just past the request line once it is there, else 0
};

// Parses a complete head (up to and with its blank line). 0, or the status that refuses it:
// 400 malformed, 414, 431, 505 not HTTP/1.x.
int parseHead(std::string_view head, const HeadLimits& limits, RequestHead& out);

// The body's length from the head: 0 with `length` set (0 without a body), or the status that
// refuses the request: 400 for a Content-Length that is no number or several that disagree, 411
// for a Transfer-Encoding (bodies come with their length here), 413 for a length past `max`.
int bodyLength(const RequestHead& head, uint64_t max, uint64_t& length);

// The text of a status code ("Not Found"); "" for one this server never sends.
std::string_view reasonPhrase(int status);

// %XX decoded; '+' as a space where `plusIsSpace` (in a query or a form, not in a path). A '%'
// not followed by two hexadecimal digits stays as it is.
std::string percentDecode(std::string_view text, bool plusIsSpace);

// "a=1&b=2" into its fields, each name and value decoded; a field without '=' has an empty value.
void parseQuery(std::string_view query, std::multimap<std::string, std::string>& out);

struct FormPart {
  std::string name;
  std::string filename;     // a file field's; empty for a text field
  std::string contentType;  // the part's own Content-Type, empty when it gave none
  std::string content;
};

// The parts of a multipart/form-data body. False when the body is not one: no boundary in the
// content type, no closing boundary, a part without a name, or more than maxParts parts.
bool parseMultipart(std::string_view contentType, std::string_view body, size_t maxParts,
                    std::vector<FormPart>& out);

// ASCII text compared without regard to the case of its letters (header names, codings).
bool sameText(std::string_view a, std::string_view b);
// Without the spaces and tabs at both ends.
std::string_view trimmed(std::string_view s);

// The media type of a Content-Type value, in lower case and without its parameters.
std::string mediaType(std::string_view contentType);

}  // namespace zev::rankd::http
