#pragma once
// zevrankd's HTTP side: cpp-httplib parses the requests, this adds the limits (request size,
// requests and entries per address), one log line per request and a clean stop, and hands the
// request to the site.

#include <cstddef>
#include <memory>
#include <string>

#include "tools/rankd/site.h"

namespace zev::rankd {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8640;  // 0: any free port
  int threads = 512;  // connections served at once; a kept-alive one holds its thread
  double requestsPerSecond = 20;  // per address; 0 turns the limit off
  double entriesPerMinute = 6;    // per address; 0 turns the limit off
  size_t maxRequestBytes = 16 * 1024;
  size_t maxEntryBytes = 16 * 1024 + (4u << 20);  // the entry form with its replay
  // Behind a reverse proxy on this machine: take the client's address from the last entry of
  // X-Forwarded-For when the request comes from a loopback address.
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

  // Serves until stop(); requests already being answered are finished first.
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
