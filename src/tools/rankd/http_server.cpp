#include "tools/rankd/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/status.h"
#include "tools/rankd/connection_threads.h"
#include "tools/rankd/rate_limiter.h"

namespace zev::rankd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int LISTEN_BACKLOG = 1024;
constexpr int KEEP_ALIVE_REQUESTS = 100;
// An idle kept-alive connection holds its thread, and a stopping server waits for it, so short.
constexpr int KEEP_ALIVE_SECONDS = 2;
constexpr int READ_TIMEOUT_SECONDS = 10;

// The library's listen queue is five connections long, fewer than a burst of browsers opens
// at once; the socket is reachable from a subclass, and listen() again only lengthens it.
class ListeningServer : public httplib::Server {
 public:
  void lengthenListenQueue() {
    socket_t s = svr_sock_;
    if (s != INVALID_SOCKET) ::listen(s, LISTEN_BACKLOG);
  }
};

// When the server thread began on the current request; the log line shows how long it took.
thread_local Clock::time_point requestStart;
thread_local bool requestTimed = false;

void appendLogSafe(std::string& line, std::string_view text) {
  static const char DIGITS[] = "0123456789ABCDEF";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F && u != '"' && u != '\\') {
      line += c;
    } else {
      line += '%';
      line += DIGITS[u >> 4];
      line += DIGITS[u & 15];
    }
  }
}

bool isLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

}  // namespace

struct HttpServer::Impl {
  const Site& site;
  ServerOptions options;
  ListeningServer server;
  RateLimiter requests;
  RateLimiter entries;
  int boundPort = 0;

  Impl(const Site& s, const ServerOptions& o)
      : site(s),
        options(o),
        requests(o.requestsPerSecond, 2 * o.requestsPerSecond + 10),
        entries(o.entriesPerMinute / 60.0, o.entriesPerMinute) {}

  std::string clientAddress(const httplib::Request& req) const {
    if (options.trustProxy && isLoopback(req.remote_addr) && req.has_header("X-Forwarded-For")) {
      std::string forwarded = req.get_header_value("X-Forwarded-For");
      size_t comma = forwarded.rfind(',');
      std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
      while (!last.empty() && last.front() == ' ') last.erase(0, 1);
      while (!last.empty() && last.back() == ' ') last.pop_back();
      if (!last.empty()) return last;
    }
    return req.remote_addr;
  }

  static SiteRequest siteRequest(const httplib::Request& req) {
    SiteRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    r.params = req.params;
    // A multipart form's text fields are parts without a file name or a type of their own.
    for (const auto& [name, part] : req.files) {
      if (part.filename.empty() && part.content_type.empty())
        r.params.emplace(name, part.content);
      else
        r.files.emplace(name, UploadedFile{part.filename, part.content});
    }
    r.acceptLanguage = req.get_header_value("Accept-Language");
    r.acceptEncoding = req.get_header_value("Accept-Encoding");
    r.cookies = req.get_header_value("Cookie");
    r.now = static_cast<int64_t>(std::time(nullptr));
    return r;
  }

  static void send(const SiteResponse& from, httplib::Response& res) {
    res.status = from.status;
    bool encoded = false;
    for (const auto& [name, value] : from.headers) {
      res.set_header(name, value);
      if (name == "Content-Encoding") encoded = true;
    }
    if (!encoded) {
      res.set_content(from.body, from.contentType.c_str());
      return;
    }
    // A body the site has stored encoded goes out as it is: the library compresses what it is
    // handed as content, but never what a provider of known length gives.
    auto body = std::make_shared<std::string>(from.body);
    res.set_content_provider(body->size(), from.contentType.c_str(),
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset, std::min(length, body->size() - offset));
                             });
  }

  // Checked once the request has been read whole: a refusal before the body would leave the
  // body in the connection, to be read as the next request.
  bool allowed(const httplib::Request& req, httplib::Response& res) {
    std::string key = clientKey(clientAddress(req));
    Clock::time_point now = Clock::now();
    int retryAfter = 1;
    bool allow = requests.allow(key, now, retryAfter);
    if (allow && req.method == "POST" && req.path == ENTRY_PATH) allow = entries.allow(key, now, retryAfter);
    if (allow) return true;
    send(site.errorPage(siteRequest(req), 429), res);
    res.set_header("Retry-After", std::to_string(retryAfter));
    return false;
  }

  void log(const httplib::Request& req, const httplib::Response& res) const {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // The query stays out: an entry form's address carries the player's password.
    std::string line = stamp;
    line += ' ';
    appendLogSafe(line, clientAddress(req));
    line += ' ';
    appendLogSafe(line, req.method);
    line += ' ';
    appendLogSafe(line, req.path);
    line += ' ' + std::to_string(res.status) + ' ' + std::to_string(res.body.size());
    if (requestTimed) {
      char took[32];
      std::snprintf(took, sizeof took, " %.2fms",
                    std::chrono::duration<double, std::milli>(Clock::now() - requestStart).count());
      line += took;
      requestTimed = false;
    }
    line += '\n';
    // One write per line, so that lines from different threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

HttpServer::HttpServer(const Site& site, const ServerOptions& options)
    : impl_(std::make_unique<Impl>(site, options)) {
  httplib::Server& s = impl_->server;
  Impl* impl = impl_.get();
  int threads = options.threads;
  s.new_task_queue = [threads] { return new ConnectionThreads(static_cast<size_t>(threads)); };
  // Only the entry form carries a replay; every other body is refused past maxRequestBytes as
  // soon as its length is known.
  s.set_payload_max_length(std::max(options.maxRequestBytes, options.maxEntryBytes));
  // Headers and body go out in separate writes; without this each answer waits for the
  // client's delayed acknowledgement.
  s.set_tcp_nodelay(true);
  s.set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
  s.set_keep_alive_timeout(KEEP_ALIVE_SECONDS);
  s.set_read_timeout(READ_TIMEOUT_SECONDS);
  s.set_write_timeout(READ_TIMEOUT_SECONDS);
  s.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
    requestStart = Clock::now();
    requestTimed = true;
    const bool entry = req.method == "POST" && req.path == ENTRY_PATH;
    const size_t length = static_cast<size_t>(std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10));
    if (length > (entry ? impl->options.maxEntryBytes : impl->options.maxRequestBytes)) {
      Impl::send(impl->site.errorPage(Impl::siteRequest(req), 413), res);
      // The body is left unread: the connection cannot carry another request.
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
    if (impl->allowed(req, res)) Impl::send(impl->site.handle(Impl::siteRequest(req)), res);
  };
  s.Get(".*", handler);
  s.Post(".*", handler);
  // The library's own refusals (unknown method, 413, 414, ...) get the site's error page.
  s.set_error_handler(httplib::Server::HandlerWithResponse(
      [impl](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        int status = res.status;
        Impl::send(impl->site.errorPage(Impl::siteRequest(req), status), res);
        res.status = status;
        return httplib::Server::HandlerResponse::Handled;
      }));
  s.set_exception_handler([impl](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    Impl::send(impl->site.errorPage(Impl::siteRequest(req), 500), res);
  });
  s.set_logger([impl](const httplib::Request& req, const httplib::Response& res) { impl->log(req, res); });
}

HttpServer::~HttpServer() = default;

int32_t HttpServer::bind(std::string& error) {
  httplib::Server& s = impl_->server;
  if (impl_->options.port == 0) {
    int port = s.bind_to_any_port(impl_->options.host);
    if (port <= 0) {
      error = "cannot listen on " + impl_->options.host;
      return STATUS_FAILED;
    }
    impl_->boundPort = port;
  } else {
    if (!s.bind_to_port(impl_->options.host, impl_->options.port)) {
      error = "cannot listen on " + impl_->options.host + ":" + std::to_string(impl_->options.port) +
              " (in use, or not an address of this machine)";
      return STATUS_FAILED;
    }
    impl_->boundPort = impl_->options.port;
  }
  impl_->server.lengthenListenQueue();
  return STATUS_OK;
}

int HttpServer::port() const { return impl_->boundPort; }

void HttpServer::run() { impl_->server.listen_after_bind(); }

void HttpServer::stop() { impl_->server.stop(); }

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
