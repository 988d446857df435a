#pragma once
// Inside the HTTP server (http_server.cpp and http_loop.cpp): the server's state, its event
// loops and their connections.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>
#include <unordered_map>

#include "common/status.h"
#include "tools/rankd/http_request.h"
#include "tools/rankd/http_response.h"
#include "tools/rankd/http_server.h"
#include "tools/rankd/rate_limiter.h"
#include "tools/rankd/worker_threads.h"

namespace zev::rankd {
namespace serving {

using Clock = std::chrono::steady_clock;

constexpr int LISTEN_BACKLOG = 1024;
constexpr int KEEP_ALIVE_REQUESTS = 100;
constexpr int MAX_AUTOMATIC_LOOPS = 4;
constexpr size_t READ_CHUNK = 64 * 1024;
constexpr size_t FORM_PARTS_MAX = 16;
// An answer that refuses a request closes the connection; what the client still sends is read
// and dropped for a while, so that the answer is not lost to a reset.
constexpr auto LINGER_TIME = std::chrono::seconds(2);
constexpr size_t LINGER_BYTES = 1 << 20;
constexpr auto WRITE_TIME = std::chrono::seconds(30);
// A loop that runs out of descriptors stops accepting for this long.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);
constexpr uint64_t LISTEN_TAG = 0;
constexpr uint64_t WAKE_TAG = 1;

inline Clock::duration duration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

inline bool isLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

inline std::string peerAddress(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

inline int processorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

enum class Phase {
  IDLE,       // waiting for a request's first byte
  HEAD,       // reading the head
  BODY,       // reading the body
  HANDLING,   // a worker has the request
  WRITING,    // sending the answer
  LINGERING,  // answered and closing: what still comes in is dropped
};

struct Connection {
  uint64_t id = 0;
  int fd = -1;
  std::string peer;  // the socket's address
  std::string key;   // what the limits count of it
  bool counted = false;  // in its address's count of connections
  Phase phase = Phase::IDLE;
  bool readable = true;  // edge-triggered: input may wait until a read says there is none
  bool peerClosed = false;
  bool closed = false;
  std::string in;
  http::HeadScanner scanner;
  http::RequestHead head;
  size_t headLength = 0;
  uint64_t bodyLength = 0;
  bool entry = false;  // an entry of the form: the entries' budgets hold one for it
  Clock::time_point started;
  Clock::time_point deadline = Clock::time_point::max();
  std::string out;
  size_t written = 0;
  bool closeAfter = false;
  bool lingerAfter = false;
  size_t dropped = 0;
  int served = 0;
};

// Connections per address, counted from their first byte.
class AddressCounts {
 public:
  bool enter(const std::string& key, int limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    int& n = counts_[key];
    if (n >= limit) {
      if (n == 0) counts_.erase(key);
      return false;
    }
    ++n;
    return true;
  }
  void leave(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = counts_.find(key);
    if (at != counts_.end() && --at->second <= 0) counts_.erase(at);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, int> counts_;
};

}  // namespace serving

using namespace serving;

struct HttpServer::Impl {
  class Loop;

  // A complete request on its way to a worker, and back.
  struct Job {
    Loop* loop;
    uint64_t connection;
    SiteRequest request;
    std::string body;
    std::string contentType;
    std::string address;  // the client's, for the log
    std::string key;      // what the limits count
    bool entry;
    Clock::time_point started;
    http::Framing framing;
  };

  const Site& site;
  ServerOptions options;
  http::HeadLimits limits;
  RateLimiter requests;
  RateLimiter entries;
  RateLimiter refusals;
  AddressCounts addresses;
  WorkerThreads<Job> workers;
  std::vector<std::unique_ptr<Loop>> loops;
  int listenFd = -1;
  int boundPort = 0;
  std::atomic<bool> stopping{false};

  Impl(const Site& s, const ServerOptions& o);
  ~Impl();

  std::string clientAddress(const http::RequestHead& head, const std::string& peer) const {
    const std::string* forwarded = options.trustProxy && isLoopback(peer) ? head.find("X-Forwarded-For") : nullptr;
    if (forwarded) {
      size_t comma = forwarded->rfind(',');
      std::string last = forwarded->substr(comma == std::string::npos ? 0 : comma + 1);
      while (!last.empty() && last.front() == ' ') last.erase(0, 1);
      while (!last.empty() && last.back() == ' ') last.pop_back();
      if (!last.empty()) return last;
    }
    return peer;
  }

  static SiteRequest siteRequest(const http::RequestHead& head) {
    SiteRequest r;
    r.method = head.method;
    r.target = head.target;
    const size_t question = head.target.find('?');
    r.path = http::percentDecode(std::string_view(head.target).substr(0, question), false);
    if (question != std::string::npos) http::parseQuery(std::string_view(head.target).substr(question + 1), r.params);
    r.acceptLanguage = head.value("Accept-Language");
    r.acceptEncoding = head.value("Accept-Encoding");
    r.cookies = head.value("Cookie");
    r.now = static_cast<int64_t>(std::time(nullptr));
    return r;
  }

  // The body's form fields into the request: a URL-encoded form's, or a multipart form's text
  // fields and files. False for a multipart body that does not parse.
  static bool readForm(SiteRequest& r, const std::string& body, const std::string& contentType) {
    const std::string type = http::mediaType(contentType);
    if (type == "application/x-www-form-urlencoded") {
      http::parseQuery(body, r.params);
    } else if (type == "multipart/form-data") {
      std::vector<http::FormPart> parts;
      if (!http::parseMultipart(contentType, body, FORM_PARTS_MAX, parts)) return false;
      // A text field is a part without a file name or a type of its own.
      for (http::FormPart& part : parts) {
        if (part.filename.empty() && part.contentType.empty())
          r.params.emplace(std::move(part.name), std::move(part.content));
        else
          r.files.emplace(std::move(part.name), UploadedFile{std::move(part.filename), std::move(part.content)});
      }
    }
    return true;
  }

  // Runs on a worker thread.
  void work(Job& job);

  void log(const http::LogFields& fields) const {
    const std::string line = http::logLine(fields);
    // One write per line, so that lines from different threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

class HttpServer::Impl::Loop {
 public:
  Loop(Impl& server, size_t index) : server_(server), index_(index) {}
  ~Loop() {
    for (auto& [id, c] : connections_)
      if (c->fd >= 0) ::close(c->fd);
    if (epoll_ >= 0) ::close(epoll_);
    if (wake_ >= 0) ::close(wake_);
  }

  bool open(std::string& error) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wake_ < 0) {
      error = std::string("no event loop: ") + std::strerror(errno);
      return false;
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = WAKE_TAG;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e) != 0 || (index_ == 0 && !watchListener(true))) {
      error = std::string("no event loop: ") + std::strerror(errno);
      return false;
    }
    return true;
  }

  void run();

  // From other threads.
  void wakeUp() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }
  void postSocket(int fd, std::string peer) {
    {
      std::lock_guard<std::mutex> lock(inboxMutex_);
      arrived_.emplace_back(fd, std::move(peer));
    }
    wakeUp();
  }
  void postAnswer(uint64_t id, std::string bytes, bool close) {
    {
      std::lock_guard<std::mutex> lock(inboxMutex_);
      answers_.push_back({id, std::move(bytes), close});
    }
    wakeUp();
  }

 private:
  struct Answer {
    uint64_t id;
    std::string bytes;
    bool close;
  };

  bool watchListener(bool on) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = LISTEN_TAG;
    return epoll_ctl(epoll_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, server_.listenFd, &e) == 0;
  }

  void acceptAll();
  void adopt(int fd, std::string peer);
  void takeInbox();
  void beginStop();
  void expire(Clock::time_point now);
  int timeoutMs(Clock::time_point now) const;

  void step(Connection& c);
  bool advance(Connection& c);
  bool headComplete(Connection& c);
  void dispatch(Connection& c);
  bool readMore(Connection& c);
  bool flush(Connection& c);
  void drain(Connection& c);

  void respond(Connection& c, std::string bytes, bool close, bool linger);
  // Answers with the site's page for status and closes.
  void refuse(Connection& c, int status, std::vector<std::pair<std::string, std::string>> headers = {});
  void setDeadline(Connection& c, Clock::time_point at) {
    if (c.deadline != Clock::time_point::max()) timers_.erase({c.deadline, c.id});
    c.deadline = at;
    if (at != Clock::time_point::max()) timers_.insert({at, c.id});
  }
  void close(Connection& c);

  Impl& server_;
  size_t index_;
  int epoll_ = -1;
  int wake_ = -1;
  uint64_t nextId_ = WAKE_TAG + 1;
  size_t nextLoop_ = 0;
  bool stopSeen_ = false;
  Clock::time_point acceptPausedUntil_;
  bool listening_ = true;
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
  std::set<std::pair<Clock::time_point, uint64_t>> timers_;
  std::vector<uint64_t> doomed_;
  std::mutex inboxMutex_;
  std::vector<std::pair<int, std::string>> arrived_;
  std::vector<Answer> answers_;
  std::vector<char> scratch_ = std::vector<char>(READ_CHUNK);
};

}  // namespace zev::rankd
