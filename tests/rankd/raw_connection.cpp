#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace zev::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped to 0 because poll takes a negative timeout as "wait forever"; a passed deadline still
// polls once without waiting.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RawConnection::~RawConnection() { close(); }

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawConnection::open(int port, const std::string& from) {
  close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // The local port stays 0, so the kernel picks a free one and many connections can share one
  // source address.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 || inet_pton(AF_INET, "127.0.0.1", &server.sin_addr) != 1 ||
      bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    close();
    return false;
  }
  return true;
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a connection the peer has closed into a false return instead of a SIGPIPE
    // that would end the test program.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string RawConnection::readResponse(double seconds, bool toHead) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    const size_t headEnd = buffered_.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      size_t length = 0;
      const size_t field = buffered_.find("Content-Length: ");
      if (field != std::string::npos && field < headEnd) length = std::strtoul(buffered_.c_str() + field + 16, nullptr, 10);
      // An interim answer has no body.
      if (toHead || buffered_.compare(0, 12, "HTTP/1.1 100") == 0) length = 0;
      // With "HTTP/1.1 200 OK", "Content-Length: 5" and the body "hello", headEnd is 34 and the
      // answer is complete at 34 + 4 + 5 = 43 bytes.
      if (buffered_.size() >= headEnd + 4 + length) {
        std::string response = buffered_.substr(0, headEnd + 4 + length);
        buffered_.erase(0, response.size());
        return response;
      }
    }
    pollfd p{fd_, POLLIN, 0};
    // poll ignores a negative descriptor and would sleep out the whole timeout, hence the check
    // before it.
    if (fd_ < 0 || poll(&p, 1, remainingMs(deadline)) <= 0) break;
    char chunk[16384];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffered_.append(chunk, static_cast<size_t>(n));
  }
  std::string partial;
  partial.swap(buffered_);
  return partial;
}

bool RawConnection::closes(double seconds) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, remainingMs(deadline)) <= 0) return false;
    char chunk[16384];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    // Both an orderly end (0) and an error such as a reset (-1) count as closed.
    if (n <= 0) return true;
  }
}

int responseStatus(const std::string& response) {
  // 12 is the 9 characters of the prefix plus three status digits.
  if (response.compare(0, 9, "HTTP/1.1 ") != 0 || response.size() < 12) return 0;
  return std::atoi(response.c_str() + 9);
}

}  // namespace zev::test
