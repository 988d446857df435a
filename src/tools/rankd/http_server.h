#pragma once
// zevrankd's HTTP side: event loops read requests off their connections, with a deadline for
// the head and one for the body, a limit of connections per address and the request's size
// checked before its body is read, so that a connection waiting on a slow client holds no
// thread; a complete request goes to a worker thread, which hands it to the site (a cached page
// is answered by the loop itself). Also the limits per address (requests, entries), one log line
// per request and a clean stop.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/rankd/site.h"

namespace zev::rankd {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8640;    // 0: any free port
  int threads = 64;   // requests answered at once, a worker thread each
  int loops = 0;      // event loops; 0: one per processor this process may run on, at most 4
  double requestsPerSecond = 20;  // per address; 0 turns the limit off
  double entriesPerMinute = 6;    // entries taken, per address; 0 turns the limit off
  double refusalsPerMinute = 30;  // entries refused (a typo, an old form), per address; 0: off
  size_t maxRequestBytes = 16 * 1024;
  size_t maxEntryBytes = 16 * 1024 + (4u << 20);  // the entry form with its replay
  double headSeconds = 5;   // from the connection or the request's first byte to its blank line
  double bodySeconds = 60;  // from the end of the head to the body's last byte
  double idleSeconds = 5;   // a kept-alive connection waiting for its next request
  int connectionsPerAddress = 32;  // counted from their first byte; 0: no limit
  // Behind a reverse proxy on this machine: take the client's address from the last entry of
  // X-Forwarded-For when the request comes from a loopback address (and count no connections
  // of the proxy's).
  bool trustProxy = false;
};

class HttpServer {
 public:
  HttpServer(const Site& site, const ServerOptions& options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket. 0, or -1 with a message in `error`.
  int32_t bind(std::string& error);
  int port() const;

  // Serves until stop(); requests already being answered are finished first, connections that
  // wait for a request are closed.
  void run();
  // From any thread, also from the one that waits for signals.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "HOST:PORT" or "[IPV6]:PORT" into host and port. False when it is neither.
bool parseListenAddress(const std::string& text, std::string& host, int& port);

}  // namespace zev::rankd
