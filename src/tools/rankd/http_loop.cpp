/*
 * Runs each connection as a state machine: IDLE, HEAD, BODY if there is one, HANDLING, WRITING,
 * then IDLE again or LINGERING. run waits on epoll and calls step, which drives advance, readMore,
 * flush and drain until the connection needs its socket or a worker. Requests that are neither
 * refused nor answered from a kept page go to the workers, and their answers come back through the
 * inbox that inboxMutex_ guards. close only marks a connection and lists it in doomed_; it is
 * erased later, so references held further up the call chain stay valid.
 */
#include <sys/epoll.h>
#include <sys/socket.h>

#include "tools/rankd/http_server_parts.h"

// The event loops: accepting, reading heads and bodies, the limits that need no worker,
// answering, and the deadlines.
namespace zev::rankd {

void HttpServer::Impl::Loop::run() {
  epoll_event events[256];
  for (;;) {
    // Checked once a round. After the stop is seen, the loop goes on until its last connection is
    // gone, so answers under way still get out.
    if (server_.stopping.load() && !stopSeen_) beginStop();
    if (stopSeen_ && connections_.empty()) return;
    const int n = epoll_wait(epoll_, events, 256, timeoutMs(Clock::now()));
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == LISTEN_TAG) {
        acceptAll();
      } else if (tag == WAKE_TAG) {
        // The wake-up is cleared before the inbox is taken. The other way round, something posted
        // between the two steps could lose its wake-up and lie there.
        uint64_t count = 0;
        [[maybe_unused]] ssize_t r = ::read(wake_, &count, sizeof count);
        takeInbox();
      } else {
        // Found by id, not by pointer: an earlier event of the same batch may have closed this
        // connection.
        auto at = connections_.find(tag);
        if (at == connections_.end() || at->second->closed) continue;
        Connection& c = *at->second;
        // Hang-ups and errors count as readable too, because the next recv is what reports them.
        if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) c.readable = true;
        step(c);
      }
    }
    const Clock::time_point now = Clock::now();
    expire(now);
    if (!listening_ && !stopSeen_ && now >= acceptPausedUntil_) listening_ = watchListener(true);
    // Erased only now, when neither the events nor the deadlines of this round hold a reference
    // any more.
    for (uint64_t id : doomed_) connections_.erase(id);
    doomed_.clear();
  }
}

int HttpServer::Impl::Loop::timeoutMs(Clock::time_point now) const {
  Clock::time_point next = timers_.empty() ? now + std::chrono::seconds(1) : timers_.begin()->first;
  if (!listening_) next = std::min(next, acceptPausedUntil_);
  if (next <= now) return 0;
  // The cast cuts off fractions, so one millisecond is added: with 2.4 ms left the wait is 3 ms,
  // not 2, and the loop does not wake just before the deadline.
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
      // When descriptors or memory run out, the waiting connection stays in the queue, and trying
      // again at once would fail the same way. So the listener is left alone for ACCEPT_PAUSE, and
      // run takes it up again.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::fprintf(stderr, "zevrankd: cannot take more connections now: %s\n", std::strerror(errno));
        listening_ = !watchListener(false);
        acceptPausedUntil_ = Clock::now() + ACCEPT_PAUSE;
      }
      return;
    }
    const int nodelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
    // New connections go to the loops in turn. Another loop's connection is handed over as a bare
    // socket, so that its connections_ is changed by its own thread.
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
  // Edge-triggered: epoll reports a change once, so c.readable has to remember it until recv says
  // EAGAIN. Both directions are registered here for good, and an answer that got stuck goes on
  // with the next event.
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
    // The lists are swapped out so that the lock is held for a moment only, not while requests are
    // parsed or answers are sent.
    std::lock_guard<std::mutex> lock(inboxMutex_);
    arrived.swap(arrived_);
    answers.swap(answers_);
  }
  for (auto& [fd, peer] : arrived) adopt(fd, std::move(peer));
  for (Answer& a : answers) {
    // The connection may have closed while the worker was busy; its answer is then dropped.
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
  // Erasing inside the loop above would invalidate its iterator, so close leaves the entries to
  // this pass.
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
    // The timer entry is already gone, so the connection is marked as having no deadline before a
    // new one may be set.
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

// Goes on until the connection is closed, waits for a worker or finds its socket not ready. Since
// input is no longer announced once it has been reported, returning earlier could leave a request
// lying in the buffer.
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
    // Counted at the first byte of the first request, and once per connection however many
    // requests follow. A trusted proxy on the loopback address is exempt, since its connections
    // carry many clients.
    if (!c.counted && o.connectionsPerAddress > 0 && !(o.trustProxy && isLoopback(c.peer))) {
      if (!server_.addresses.enter(c.key, o.connectionsPerAddress)) {
        refuse(c, 429, {{"Retry-After", "1"}});
        return true;
      }
      c.counted = true;
    }
    c.phase = Phase::HEAD;
    c.scanner = http::HeadScanner();
    // The first request keeps the deadline set in adopt, so time spent silent after connecting
    // counts against it.
    if (c.served > 0) setDeadline(c, Clock::now() + duration(o.headSeconds));
  }
  if (c.phase == Phase::HEAD) {
    size_t end = 0;
    int status = c.scanner.scan(c.in, server_.limits, end);
    // Zero for both means that the head is not complete yet; the scanner is kept in the connection
    // between reads.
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
  // With a head of 200 bytes, a body of 50 and 260 bytes buffered, the request is complete and the
  // last 10 bytes belong to the next one.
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
    // Said only if no byte of the body is here yet; a client that already sends is not waiting for
    // it.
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
    // Refused by the second budget, the entry gives back the place it has just taken in the first.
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
    // Sent past the c.out buffer, so a partly sent line could not be continued later; the
    // connection is closed instead.
    if (send(c.fd, CONTINUE, sizeof CONTINUE - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof CONTINUE - 1)) close(c);
  }
  return true;
}

void HttpServer::Impl::Loop::dispatch(Connection& c) {
  const http::RequestHead& h = c.head;
  Job job{this, c.id, siteRequest(h), c.in.substr(c.headLength, c.bodyLength), h.value("Content-Type"),
          server_.clientAddress(h, c.peer), {}, c.entry, c.started, {}};
  job.key = clientKey(job.address);
  // Removes just this request. What a client sent ahead stays and is read after the answer.
  c.in.erase(0, c.headLength + c.bodyLength);
  job.framing.headOnly = h.method == "HEAD";
  // c.served counts finished answers, so this request is number c.served + 1.
  job.framing.close = !h.keepAlive() || c.served + 1 >= KEEP_ALIVE_REQUESTS || stopSeen_;
  // HTTP/1.0 closes by default, so a client of that version has to be told that the connection
  // stays open.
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
      // Returns true so that advance runs again: it closes an unfinished request, while a complete
      // one is still answered.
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
    // Lingering applies to refusals, whose body may be unread. Closing a socket with unread input
    // can make TCP reset the connection and lose the answer before the client has read it.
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

// Reads and throws away input until the client closes, more than LINGER_BYTES have come or the
// deadline set in flush passes.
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
  // A wish to close that beginStop recorded earlier must survive an answer that would keep the
  // connection open.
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

// May be called twice; the second call does nothing. The place taken in addresses is given back
// exactly once, guarded by c.counted.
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
}  // namespace zev::rankd
