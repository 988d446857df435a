// zevrankd: the web ranking behind zevrank's buttons.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "build_info.h"
#include "common/status.h"
#include "tools/rankd/form_token.h"
#include "tools/rankd/http_server.h"
#include "tools/rankd/ranking_store.h"
#include "tools/rankd/site.h"

namespace {

using namespace zev::rankd;

void usage(FILE* to) {
  std::fprintf(to,
               "usage: zevrankd [OPTION]...\n"
               "The web ranking: the entry form for zevrank's passwords, the ranking table and the\n"
               "home page.\n\n"
               "  --listen ADDR:PORT     address to serve on (127.0.0.1:8640; [::1]:8640 for IPv6;\n"
               "                         port 0 takes any free port)\n"
               "  --db URL               sqlite:PATH, or postgresql://[USER@]HOST[:PORT]/DATABASE\n"
               "                         (default: sqlite:ranking.sqlite in the per-user data folder;\n"
               "                         keep a PostgreSQL password in ~/.pgpass, not in the URL)\n"
               "  --threads N            connections served at once, a thread each (512)\n"
               "  --db-connections N     database connections open at once (16)\n"
               "  --request-rate N       requests per second and address, 0 for no limit (20)\n"
               "  --entry-rate N         entries per minute and address, 0 for no limit (6)\n"
               "  --key-file PATH        key of the entry forms' tokens, shared by servers behind one\n"
               "                         proxy (32 bytes or more, mode 600); default: a fresh one\n"
               "  --trust-proxy          take the client address from X-Forwarded-For when the\n"
               "                         request comes from this machine (a reverse proxy)\n"
               "  --secure-cookies       the public address is https: cookies travel only over it\n"
               "  --play DIR             the game's page (make web's build/web) under /play/, and\n"
               "                         /watch/ID playing the replays of proven entries\n"
               "  --help                 this text\n"
               "  --version              the version\n\n"
               "Logs one line per request to the standard error; stops cleanly on SIGTERM or SIGINT.\n");
}

bool number(const char* text, double low, double high, double& out) {
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && out >= low && out <= high;
}

struct Arguments {
  ServerOptions server;
  std::string database;
  std::string keyFile;
  size_t databaseConnections = DEFAULT_DATABASE_CONNECTIONS;
  bool secureCookies = false;
  std::string playFolder;
};

// 0 to run, 1 after --help or --version, 2 on a bad command line.
int parseArguments(int argc, char** argv, Arguments& a) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help") {
      usage(stdout);
      return 1;
    }
    if (option == "--version") {
      std::printf("zevrankd %s\n", zev::PROGRAM_VERSION);
      return 1;
    }
    if (option == "--trust-proxy") {
      a.server.trustProxy = true;
      continue;
    }
    if (option == "--secure-cookies") {
      a.secureCookies = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "zevrankd: %s needs a value, or is unknown\n", option.c_str());
      return 2;
    }
    const char* value = argv[++i];
    double n = 0;
    if (option == "--listen") {
      if (!parseListenAddress(value, a.server.host, a.server.port)) {
        std::fprintf(stderr, "zevrankd: bad address '%s' (ADDR:PORT)\n", value);
        return 2;
      }
    } else if (option == "--db") {
      a.database = value;
    } else if (option == "--key-file") {
      a.keyFile = value;
    } else if (option == "--play") {
      a.playFolder = value;
    } else if (option == "--threads" && number(value, 1, 16384, n)) {
      a.server.threads = static_cast<int>(n);
    } else if (option == "--db-connections" && number(value, 1, 1000, n)) {
      a.databaseConnections = static_cast<size_t>(n);
    } else if (option == "--request-rate" && number(value, 0, 1e6, n)) {
      a.server.requestsPerSecond = n;
    } else if (option == "--entry-rate" && number(value, 0, 1e6, n)) {
      a.server.entriesPerMinute = n;
    } else {
      std::fprintf(stderr, "zevrankd: bad option %s %s\n", option.c_str(), value);
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  int parsed = parseArguments(argc, argv, args);
  if (parsed == 1) return 0;
  if (parsed != 0) {
    usage(stderr);
    return 2;
  }

  // Signals go to one thread that stops the server; every other thread keeps them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (args.database.empty() && defaultDatabaseUrl(args.database) != zev::STATUS_OK) {
    std::fprintf(stderr, "zevrankd: no per-user data folder for the database; give --db\n");
    return 1;
  }
  size_t scheme = args.database.find("://");
  size_t at = args.database.find('@');
  if (scheme != std::string::npos && at != std::string::npos &&
      args.database.substr(scheme + 3, at - scheme - 3).find(':') != std::string::npos) {
    // Anyone on the machine can read a command line.
    std::fprintf(stderr, "zevrankd: warning: the database address holds a password; keep it in ~/.pgpass\n");
  }
  std::unique_ptr<RankingStore> store;
  std::string error;
  if (openRankingStore(args.database, store, error, args.databaseConnections) != zev::STATUS_OK) {
    std::fprintf(stderr, "zevrankd: cannot open the database: %s\n", error.c_str());
    return 1;
  }
  FormKey key;
  if (args.keyFile.empty() ? newFormKey(key) != zev::STATUS_OK
                           : readFormKey(args.keyFile, key, error) != zev::STATUS_OK) {
    std::fprintf(stderr, "zevrankd: no form key: %s\n", args.keyFile.empty() ? "no randomness" : error.c_str());
    return 1;
  }
  SiteOptions siteOptions;
  siteOptions.secureCookies = args.secureCookies;
  if (!args.playFolder.empty()) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(std::filesystem::path(args.playFolder) / "index.html", ignored)) {
      std::fprintf(stderr, "zevrankd: %s holds no page (index.html): build it with make web\n", args.playFolder.c_str());
      return 2;
    }
    siteOptions.playFolder = args.playFolder;
  }
  Site site(*store, key, siteOptions);
  HttpServer server(site, args.server);
  if (server.bind(error) != zev::STATUS_OK) {
    std::fprintf(stderr, "zevrankd: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "zevrankd: %s\n", store->description().c_str());
  const std::string& host = args.server.host;
  std::printf("zevrankd: listening on http://%s%s%s:%d/\n", host.find(':') != std::string::npos ? "[" : "",
              host.c_str(), host.find(':') != std::string::npos ? "]" : "", server.port());
  std::fflush(stdout);

  std::thread waiter([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "zevrankd: %s, stopping\n", strsignal(signal));
    server.stop();
  });
  waiter.detach();
  // Returns once the listening socket is closed and every request that was being answered has
  // had its answer; only then does the database close.
  server.run();
  store.reset();
  std::fprintf(stderr, "zevrankd: stopped\n");
  return 0;
}
