/*
 * Sets up the listening socket, runs the event loops and the workers, and does the worker's part
 * of a request. bind() comes first, as it creates the loops; run() then blocks until stop() has
 * ended them. A loop hands a complete request to a worker as a Job, and work() posts the finished
 * bytes back to that same loop.
 */
#include "tools/rankd/http_server.h"

#include "tools/rankd/http_server_parts.h"

namespace zev::rankd {

// The options per minute are divided by 60 to give a rate per second: 6 entries become 0.1. `site`
// is kept as a reference and has to outlive the server.
HttpServer::Impl::Impl(const Site& s, const ServerOptions& o)
    : site(s),
      options(o),
      requests(o.requestsPerSecond, 2 * o.requestsPerSecond + 10),
      entries(o.entriesPerMinute / 60.0, o.entriesPerMinute),
      refusals(o.refusalsPerMinute / 60.0, o.refusalsPerMinute),
      workers([this](Job& job) { work(job); }) {}

// The loops refer back to this Impl and go first, while its other members still exist.
HttpServer::Impl::~Impl() {
  loops.clear();
  if (listenFd >= 0) ::close(listenFd);
}

void HttpServer::Impl::work(Job& job) {
  SiteResponse response;
  // An exception that left a worker's thread function would end the process, so any failure
  // becomes a 500 page.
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
    // The entry was charged to both budgets beforehand, so this gives back: a 303 returns the
    // refusal, a 400 the entry, a 500 both.
    if (!taken) entries.giveBack(job.key);
    if (taken || response.status >= 500) refusals.giveBack(job.key);
  }
  job.body.clear();
  log({job.address, job.request.method, job.request.path, response.status, response.body.size(),
       std::chrono::duration<double, std::milli>(Clock::now() - job.started).count()});
  // The connection goes by its id, not by a pointer, because its loop may have closed it
  // meanwhile.
  job.loop->postAnswer(job.connection, http::serializeResponse(response, job.framing), job.framing.close);
}

HttpServer::HttpServer(const Site& site, const ServerOptions& options)
    : impl_(std::make_unique<Impl>(site, options)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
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
  // Stops at the first address that can be bound, so a name with several addresses is served on
  // one.
  for (addrinfo* a = found; a && s.listenFd < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, LISTEN_BACKLOG) == 0) {
      s.listenFd = fd;
    } else {
      // errno is read before ::close, which may change it.
      why = errno == EADDRINUSE ? "in use" : std::strerror(errno);
      ::close(fd);
    }
  }
  freeaddrinfo(found);
  if (s.listenFd < 0) {
    error = "cannot listen on " + where + " (" + why + ")";
    return STATUS_FAILED;
  }
  // With port 0 the system picks the port, so it is asked for the real one.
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
  // Joined before the workers stop, since a running loop may still hand them jobs.
  for (std::thread& t : others) t.join();
  // Every loop waited for its answers, so no worker has anything left.
  s.workers.stop();
}

void HttpServer::stop() {
  // Set before the wake-ups, so that a woken loop finds it true.
  impl_->stopping = true;
  for (auto& loop : impl_->loops) loop->wakeUp();
}

bool parseListenAddress(const std::string& text, std::string& host, int& port) {
  // The last colon splits: "[::1]:8640" gives "::1" and 8640, while "::1:8640" is refused below.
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
  // At most five digits keep std::stoi from overflowing; 99999 gets this far and fails the range
  // check.
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(digits);
  return port <= 65535;
}

}  // namespace zev::rankd

