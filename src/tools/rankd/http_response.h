#pragma once
// What zevrankd writes back: a site's response as the bytes of an HTTP/1.1 answer, and the
// request log's line.

#include <chrono>
#include <string>
#include <string_view>

#include "tools/rankd/site.h"

namespace zev::rankd::http {

struct Framing {
  bool headOnly = false;   // a HEAD request: the length of the body, but not the body
  bool close = false;      // the connection closes after this answer
  bool keepAliveSaid = false;  // an HTTP/1.0 client asked to keep the connection: say so
};

// Status line, the site's headers, the ones every answer carries (those the site did not give
// itself), the body.
std::string serializeResponse(const SiteResponse& response, const Framing& framing);

// The Date header's value for now, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate();

struct LogFields {
  std::string_view address;  // the client's, as the limits count it
  std::string_view method;   // "-" when the request line was never read
  std::string_view path;     // decoded, without the query (which may hold a password)
  int status = 0;
  size_t bytes = 0;          // of the body
  double milliseconds = -1;  // from the complete head to the answer; < 0: not timed
};

// One line, ending in a newline: UTC time, address, method, path, status, bytes, time. Bytes
// outside printable ASCII become %XX, so that a request cannot forge a line.
std::string logLine(const LogFields& fields);

}  // namespace zev::rankd::http
