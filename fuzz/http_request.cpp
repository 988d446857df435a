// zevrankd's HTTP reading on arbitrary bytes, as a client sends them: the head found however the
// bytes are cut up (the same end whole or in pieces), parsed and checked, the body's length,
// the query and, when the head says so, the body as a multipart form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rankd/http_request.h"

namespace http = zev::rankd::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses where the bytes are cut; the rest is what the client sent.
  const size_t piece = 1 + data[0] % 7;
  const std::string_view sent(reinterpret_cast<const char*>(data + 1), size - 1);
  const http::HeadLimits limits{256, 512, 8};

  // What becomes of the bytes: refused by the scanner or the parser (its status), still
  // incomplete (-1), or a head of `end` bytes (0). The scanner refuses early only what is not
  // whole yet, by its size; a whole head is judged by the parser, which may find another fault
  // first (a bad request line before too many fields): refused either way, maybe by another
  // status.
  http::RequestHead head;
  auto outcome = [&](int scanned, size_t end) {
    if (scanned != 0) return scanned;
    if (end == 0) return -1;
    http::RequestHead parsed;
    return http::parseHead(sent.substr(0, end), limits, parsed);
  };
  http::HeadScanner whole;
  size_t wholeEnd = 0;
  const int wholeScan = whole.scan(sent, limits, wholeEnd);
  http::HeadScanner cut;
  size_t cutEnd = 0;
  int cutScan = 0;
  for (size_t n = 0; n < sent.size() && cutScan == 0 && cutEnd == 0;) {
    n = std::min(sent.size(), n + piece);
    cutScan = cut.scan(sent.substr(0, n), limits, cutEnd);
  }
  const int result = outcome(wholeScan, wholeEnd);
  const int cutResult = outcome(cutScan, cutEnd);
  if ((result > 0) != (cutResult > 0) || (result <= 0 && result != cutResult)) std::abort();
  if (wholeScan == 0 && cutScan == 0 && wholeEnd != cutEnd) std::abort();
  if (wholeEnd > sent.size()) std::abort();
  if (result != 0) return 0;
  if (http::parseHead(sent.substr(0, wholeEnd), limits, head) != 0) std::abort();
  uint64_t length = 0;
  if (http::bodyLength(head, 4096, length) == 0 && length > 4096) std::abort();
  std::multimap<std::string, std::string> query;
  const size_t mark = head.target.find('?');
  if (mark != std::string::npos) http::parseQuery(std::string_view(head.target).substr(mark + 1), query);
  std::vector<http::FormPart> parts;
  const std::string_view body = sent.substr(wholeEnd);
  if (http::parseMultipart(head.value("Content-Type"), body, 16, parts) && parts.size() > 16) std::abort();
  for (const http::FormPart& p : parts)
    if (p.content.size() > body.size()) std::abort();
  return 0;
}
