#pragma once
// A TCP connection to a server that sends exactly the bytes a test gives, from a loopback
// address of its choosing: for what no HTTP client library sends (slow heads, broken lengths,
// too many fields) and for many clients of one address.

#include <string>
#include <string_view>

namespace zev::test {

class RawConnection {
 public:
  RawConnection() = default;
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Connects to 127.0.0.1:port from `from` (an address of 127.0.0.0/8). False when it cannot.
  bool open(int port, const std::string& from = "127.0.0.1");
  bool send(std::string_view bytes);
  // One answer: its head and as much body as its Content-Length says (none for the answer to a
  // HEAD request), or what came before the connection closed or `seconds` passed.
  std::string readResponse(double seconds, bool toHead = false);
  // True when the server closes the connection within `seconds` (what it sends is dropped).
  bool closes(double seconds);
  void close();

 private:
  int fd_ = -1;
  std::string buffered_;
};

// The status of an answer's text ("HTTP/1.1 413 ..."), or 0.
int responseStatus(const std::string& response);

}  // namespace zev::test
