#include "tools/rankd/http_server.h"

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
#include "tools/rankd/rate_limiter.h"
#include "tools/rankd/worker_threads.h"

namespace zev::rankd {
namespace {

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

Clock::duration duration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool isLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::string peerAddress(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

int processorsAvailable() {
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

}  // namespace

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

void HttpServer::Impl::Loop::run() {
  epoll_event events[256];
  for (;;) {
    if (server_.stopping.load() && !stopSeen_) beginStop();
    if (stopSeen_ && connections_.empty()) return;
    const int n = epoll_wait(epoll_, events, 256, timeoutMs(Clock::now()));
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == LISTEN_TAG) {
        acceptAll();
      } else if (tag == WAKE_TAG) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t r = ::read(wake_, &count, sizeof count);
        takeInbox();
      } else {
        auto at = connections_.find(tag);
        if (at == connections_.end() || at->second->closed) continue;
        Connection& c = *at->second;
        if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) c.readable = true;
        step(c);
      }
    }
    const Clock::time_point now = Clock::now();
    expire(now);
    if (!listening_ && !stopSeen_ && now >= acceptPausedUntil_) listening_ = watchListener(true);
    for (uint64_t id : doomed_) connections_.erase(id);
    doomed_.clear();
  }
}

int HttpServer::Impl::Loop::timeoutMs(Clock::time_point now) const {
  Clock::time_point next = timers_.empty() ? now + std::chrono::seconds(1) : timers_.begin()->first;
  if (!listening_) next = std::min(next, acceptPausedUntil_);
  if (next <= now) return 0;
  return static_cast<int>(std::min<int64_t>(
      1000, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
}

void HttpServer::Impl::Loop::acceptAll() {
  // A bounded number at a time, so that a flood of connections does not starve the others.
  for (int i = 0; i < 128; ++i) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = accept4(server_.listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::fprintf(stderr, "zevrankd: cannot take more connections now: %s\n", std::strerror(errno));
        listening_ = !watchListener(false);
        acceptPausedUntil_ = Clock::now() + ACCEPT_PAUSE;
      }
      return;
    }
    const int nodelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
    Loop& to = *server_.loops[nextLoop_++ % server_.loops.size()];
    if (&to == this)
      adopt(fd, peerAddress(address));
    else
      to.postSocket(fd, peerAddress(address));
  }
}

void HttpServer::Impl::Loop::adopt(int fd, std::string peer) {
  if (stopSeen_) {
    ::close(fd);
    return;
  }
  auto c = std::make_unique<Connection>();
  c->id = nextId_++;
  c->fd = fd;
  c->key = clientKey(peer);
  c->peer = std::move(peer);
  epoll_event e{};
  e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  e.data.u64 = c->id;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) {
    ::close(fd);
    return;
  }
  Connection& ref = *c;
  connections_.emplace(c->id, std::move(c));
  // The first request's head is due within its time from the connection on.
  setDeadline(ref, Clock::now() + duration(server_.options.headSeconds));
  step(ref);
}

void HttpServer::Impl::Loop::takeInbox() {
  std::vector<std::pair<int, std::string>> arrived;
  std::vector<Answer> answers;
  {
    std::lock_guard<std::mutex> lock(inboxMutex_);
    arrived.swap(arrived_);
    answers.swap(answers_);
  }
  for (auto& [fd, peer] : arrived) adopt(fd, std::move(peer));
  for (Answer& a : answers) {
    auto at = connections_.find(a.id);
    if (at == connections_.end() || at->second->closed) continue;
    Connection& c = *at->second;
    respond(c, std::move(a.bytes), a.close || stopSeen_, false);
    step(c);
  }
}

void HttpServer::Impl::Loop::beginStop() {
  stopSeen_ = true;
  if (index_ == 0 && listening_) watchListener(false);
  listening_ = false;
  // Requests being answered are answered; connections that wait for one are let go.
  for (auto& [id, c] : connections_) {
    if (c->closed) continue;
    if (c->phase == Phase::HANDLING || c->phase == Phase::WRITING)
      c->closeAfter = true;
    else
      close(*c);
  }
  for (uint64_t id : doomed_) connections_.erase(id);
  doomed_.clear();
}

void HttpServer::Impl::Loop::expire(Clock::time_point now) {
  while (!timers_.empty() && timers_.begin()->first <= now) {
    const uint64_t id = timers_.begin()->second;
    timers_.erase(timers_.begin());
    auto at = connections_.find(id);
    if (at == connections_.end() || at->second->closed) continue;
    Connection& c = *at->second;
    c.deadline = Clock::time_point::max();
    // A head or a body that did not come in time gets its answer; a quiet connection, one
    // that does not read its answer or one that is closing is just closed.
    if (c.phase == Phase::HEAD || c.phase == Phase::BODY)
      refuse(c, 408);
    else
      close(c);
    if (!c.closed) step(c);
  }
}

void HttpServer::Impl::Loop::step(Connection& c) {
  while (!c.closed) {
    switch (c.phase) {
      case Phase::WRITING:
        if (!flush(c)) return;
        break;
      case Phase::HANDLING: return;
      case Phase::LINGERING: drain(c); return;
      case Phase::IDLE:
      case Phase::HEAD:
      case Phase::BODY:
        // What is buffered first; then more from the socket.
        if (advance(c)) break;
        if (!c.readable || !readMore(c)) return;
        break;
    }
  }
}

// True when the request moved on (or the connection closed); false when it needs more input.
bool HttpServer::Impl::Loop::advance(Connection& c) {
  const ServerOptions& o = server_.options;
  if (c.phase == Phase::IDLE) {
    // Blank lines before a request are allowed.
    size_t skip = 0;
    while (skip < c.in.size() && (c.in[skip] == '\r' || c.in[skip] == '\n')) ++skip;
    c.in.erase(0, skip);
    if (c.in.empty()) {
      if (c.peerClosed) close(c);
      return c.closed;
    }
    if (!c.counted && o.connectionsPerAddress > 0 && !(o.trustProxy && isLoopback(c.peer))) {
      if (!server_.addresses.enter(c.key, o.connectionsPerAddress)) {
        refuse(c, 429, {{"Retry-After", "1"}});
        return true;
      }
      c.counted = true;
    }
    c.phase = Phase::HEAD;
    c.scanner = http::HeadScanner();
    if (c.served > 0) setDeadline(c, Clock::now() + duration(o.headSeconds));
  }
  if (c.phase == Phase::HEAD) {
    size_t end = 0;
    int status = c.scanner.scan(c.in, server_.limits, end);
    if (status == 0 && end == 0) {
      if (c.peerClosed) close(c);
      return c.closed;
    }
    if (status == 0) status = http::parseHead(std::string_view(c.in).substr(0, end), server_.limits, c.head);
    if (status != 0) {
      refuse(c, status);
      return true;
    }
    c.headLength = end;
    c.started = Clock::now();
    return headComplete(c);
  }
  if (c.in.size() - c.headLength >= c.bodyLength) {
    dispatch(c);
    return true;
  }
  if (c.peerClosed) close(c);
  return c.closed;
}

bool HttpServer::Impl::Loop::headComplete(Connection& c) {
  const ServerOptions& o = server_.options;
  const http::RequestHead& h = c.head;
  const std::string path = http::percentDecode(std::string_view(h.target).substr(0, h.target.find('?')), false);
  if (h.minorVersion >= 1 && !h.find("Host")) {
    refuse(c, 400);
    return true;
  }
  if (h.method != "GET" && h.method != "HEAD" && h.method != "POST") {
    refuse(c, 405, {{"Allow", "GET, HEAD, POST"}});
    return true;
  }
  c.entry = h.method == "POST" && path == ENTRY_PATH;
  // Only the entry form carries a replay; every other body is held to the small limit.
  const bool upload = c.entry && http::mediaType(h.value("Content-Type")) == "multipart/form-data";
  int status = http::bodyLength(h, upload ? o.maxEntryBytes : o.maxRequestBytes, c.bodyLength);
  if (status != 0) {
    refuse(c, status);
    return true;
  }
  bool sayContinue = false;
  if (const std::string* expect = h.find("Expect")) {
    if (*expect != "100-continue" && *expect != "100-Continue") {
      refuse(c, 417);
      return true;
    }
    sayContinue = c.bodyLength > 0 && c.in.size() == c.headLength;
  }
  // The limits come before the body is read: a refused client's body is not worth reading.
  const std::string key = clientKey(server_.clientAddress(h, c.peer));
  const Clock::time_point now = Clock::now();
  int retryAfter = 1;
  bool allowed = server_.requests.allow(key, now, retryAfter);
  // An entry holds a place in both of its budgets until its answer says which one it used.
  if (allowed && c.entry) {
    allowed = server_.entries.allow(key, now, retryAfter);
    if (allowed && !(allowed = server_.refusals.allow(key, now, retryAfter))) server_.entries.giveBack(key);
  }
  if (!allowed) {
    c.entry = false;
    refuse(c, 429, {{"Retry-After", std::to_string(retryAfter)}});
    return true;
  }
  if (c.bodyLength == 0) {
    dispatch(c);
    return true;
  }
  c.phase = Phase::BODY;
  setDeadline(c, now + duration(o.bodySeconds));
  if (sayContinue) {
    static const char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
    if (send(c.fd, CONTINUE, sizeof CONTINUE - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof CONTINUE - 1)) close(c);
  }
  return true;
}

void HttpServer::Impl::Loop::dispatch(Connection& c) {
  const http::RequestHead& h = c.head;
  Job job{this, c.id, siteRequest(h), c.in.substr(c.headLength, c.bodyLength), h.value("Content-Type"),
          server_.clientAddress(h, c.peer), {}, c.entry, c.started, {}};
  job.key = clientKey(job.address);
  c.in.erase(0, c.headLength + c.bodyLength);
  job.framing.headOnly = h.method == "HEAD";
  job.framing.close = !h.keepAlive() || c.served + 1 >= KEEP_ALIVE_REQUESTS || stopSeen_;
  job.framing.keepAliveSaid = !job.framing.close && h.minorVersion == 0;
  setDeadline(c, Clock::time_point::max());
  // A kept page needs no worker.
  SiteResponse kept;
  if (!c.entry && (h.method == "GET" || h.method == "HEAD") && server_.site.cachedResponse(job.request, kept)) {
    server_.log({job.address, h.method, job.request.path, kept.status, kept.body.size(),
                 std::chrono::duration<double, std::milli>(Clock::now() - c.started).count()});
    respond(c, http::serializeResponse(kept, job.framing), job.framing.close, false);
    return;
  }
  c.phase = Phase::HANDLING;
  server_.workers.push(std::move(job));
}

bool HttpServer::Impl::Loop::readMore(Connection& c) {
  for (;;) {
    const ssize_t n = recv(c.fd, scratch_.data(), scratch_.size(), 0);
    if (n > 0) {
      c.in.append(scratch_.data(), static_cast<size_t>(n));
      return true;
    }
    if (n == 0) {
      c.peerClosed = true;
      c.readable = false;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      c.readable = false;
      return false;
    }
    close(c);
    return false;
  }
}

// True when the answer went out whole; false while the socket takes no more (or it closed).
bool HttpServer::Impl::Loop::flush(Connection& c) {
  while (c.written < c.out.size()) {
    const ssize_t n = send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
    if (n > 0) {
      c.written += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return false;
    } else {
      close(c);
      return false;
    }
  }
  c.out.clear();
  if (c.out.capacity() > READ_CHUNK) c.out.shrink_to_fit();
  c.written = 0;
  if (c.closeAfter || stopSeen_) {
    if (!c.lingerAfter || c.peerClosed) {
      close(c);
      return false;
    }
    shutdown(c.fd, SHUT_WR);
    c.phase = Phase::LINGERING;
    c.in.clear();
    setDeadline(c, Clock::now() + LINGER_TIME);
    return true;
  }
  ++c.served;
  c.phase = Phase::IDLE;
  c.head = http::RequestHead();
  c.headLength = 0;
  c.bodyLength = 0;
  c.entry = false;
  if (c.in.capacity() > READ_CHUNK * 2 && c.in.size() < READ_CHUNK) c.in.shrink_to_fit();
  setDeadline(c, Clock::now() + duration(server_.options.idleSeconds));
  return true;
}

void HttpServer::Impl::Loop::drain(Connection& c) {
  while (c.readable) {
    const ssize_t n = recv(c.fd, scratch_.data(), scratch_.size(), 0);
    if (n > 0) {
      c.dropped += static_cast<size_t>(n);
      if (c.dropped <= LINGER_BYTES) continue;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      c.readable = false;
      return;
    }
    break;  // the end of its input, an error, or more than is worth reading
  }
  close(c);
}

void HttpServer::Impl::Loop::respond(Connection& c, std::string bytes, bool close, bool linger) {
  c.out = std::move(bytes);
  c.written = 0;
  c.closeAfter = close || c.closeAfter;
  c.lingerAfter = linger;
  c.phase = Phase::WRITING;
  setDeadline(c, Clock::now() + WRITE_TIME);
}

void HttpServer::Impl::Loop::refuse(Connection& c, int status, std::vector<std::pair<std::string, std::string>> headers) {
  // What is known of the request decides the page's language.
  const bool known = c.phase != Phase::IDLE && !c.head.method.empty();
  SiteRequest r;
  if (known) r = siteRequest(c.head);
  SiteResponse page = server_.site.errorPage(r, status);
  for (auto& header : headers) page.headers.push_back(std::move(header));
  http::Framing framing;
  framing.close = true;
  framing.headOnly = known && c.head.method == "HEAD";
  server_.log({known ? server_.clientAddress(c.head, c.peer) : c.peer, known ? std::string_view(c.head.method) : "-",
               known ? std::string_view(r.path) : "-", status, page.body.size(),
               known ? std::chrono::duration<double, std::milli>(Clock::now() - c.started).count() : -1});
  respond(c, http::serializeResponse(page, framing), true, true);
}

void HttpServer::Impl::Loop::close(Connection& c) {
  if (c.closed) return;
  c.closed = true;
  setDeadline(c, Clock::time_point::max());
  ::close(c.fd);
  c.fd = -1;
  if (c.counted) server_.addresses.leave(c.key);
  c.counted = false;
  doomed_.push_back(c.id);
}

HttpServer::Impl::Impl(const Site& s, const ServerOptions& o)
    : site(s),
      options(o),
      requests(o.requestsPerSecond, 2 * o.requestsPerSecond + 10),
      entries(o.entriesPerMinute / 60.0, o.entriesPerMinute),
      refusals(o.refusalsPerMinute / 60.0, o.refusalsPerMinute),
      workers([this](Job& job) { work(job); }) {}

HttpServer::Impl::~Impl() {
  loops.clear();
  if (listenFd >= 0) ::close(listenFd);
}

void HttpServer::Impl::work(Job& job) {
  SiteResponse response;
  try {
    response = readForm(job.request, job.body, job.contentType) ? site.handle(job.request)
                                                                 : site.errorPage(job.request, 400);
  } catch (...) {
    response = site.errorPage(job.request, 500);
  }
  if (job.entry) {
    // An entry taken counts against the entries; one refused against the refusals (a typo
    // costs the player nothing of the other); a failure of the server against neither.
    const bool taken = response.status == 201 || response.status == 303;
    if (!taken) entries.giveBack(job.key);
    if (taken || response.status >= 500) refusals.giveBack(job.key);
  }
  job.body.clear();
  log({job.address, job.request.method, job.request.path, response.status, response.body.size(),
       std::chrono::duration<double, std::milli>(Clock::now() - job.started).count()});
  job.loop->postAnswer(job.connection, http::serializeResponse(response, job.framing), job.framing.close);
}

HttpServer::HttpServer(const Site& site, const ServerOptions& options)
    : impl_(std::make_unique<Impl>(site, options)) {}

HttpServer::~HttpServer() = default;

int32_t HttpServer::bind(std::string& error) {
  Impl& s = *impl_;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(s.options.port);
  const std::string where = s.options.host + ":" + port;
  if (getaddrinfo(s.options.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    error = "cannot listen on " + where + " (not an address of this machine)";
    return STATUS_FAILED;
  }
  std::string why = "not an address of this machine";
  for (addrinfo* a = found; a && s.listenFd < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, LISTEN_BACKLOG) == 0) {
      s.listenFd = fd;
    } else {
      why = errno == EADDRINUSE ? "in use" : std::strerror(errno);
      ::close(fd);
    }
  }
  freeaddrinfo(found);
  if (s.listenFd < 0) {
    error = "cannot listen on " + where + " (" + why + ")";
    return STATUS_FAILED;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
  s.boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                  : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  const int loops = s.options.loops > 0 ? s.options.loops : std::min(MAX_AUTOMATIC_LOOPS, processorsAvailable());
  for (int i = 0; i < loops; ++i) {
    s.loops.push_back(std::make_unique<Impl::Loop>(s, static_cast<size_t>(i)));
    if (!s.loops.back()->open(error)) return STATUS_FAILED;
  }
  return STATUS_OK;
}

int HttpServer::port() const { return impl_->boundPort; }

void HttpServer::run() {
  Impl& s = *impl_;
  if (s.loops.empty()) return;
  s.workers.start(static_cast<size_t>(std::max(1, s.options.threads)));
  std::vector<std::thread> others;
  for (size_t i = 1; i < s.loops.size(); ++i) others.emplace_back([&s, i] { s.loops[i]->run(); });
  s.loops[0]->run();
  for (std::thread& t : others) t.join();
  // Every loop waited for its answers, so no worker has anything left.
  s.workers.stop();
}

void HttpServer::stop() {
  impl_->stopping = true;
  for (auto& loop : impl_->loops) loop->wakeUp();
}

bool parseListenAddress(const std::string& text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  std::string digits = text.substr(colon + 1);
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(digits);
  return port <= 65535;
}

}  // namespace zev::rankd
