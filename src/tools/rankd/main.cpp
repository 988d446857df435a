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

#include <unistd.h>

#include "build_info.h"
#include "common/status.h"
#include "files/data_folders.h"
#include "tools/rankd/form_token.h"
#include "tools/rankd/http_server.h"
#include "tools/rankd/proof_rules.h"
#include "tools/rankd/proof_workers.h"
#include "tools/rankd/ranking_store.h"
#include "tools/rankd/site.h"
#include "tools/rankd/sqlite_file.h"

namespace {

using namespace zev::rankd;

// The text is itself the format string, so a percent sign added to it has to be doubled. The
// defaults in parentheses are plain text, not read from the option structs; a default changed
// there has to be changed here too.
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
               "  --threads N            requests answered at once, a thread each (64)\n"
               "  --db-connections N     database connections open at once (16)\n"
               "  --request-rate N       requests per second and address, 0 for no limit (20)\n"
               "  --entry-rate N         entries taken per minute and address, 0 for no limit (6)\n"
               "  --refusal-rate N       entries refused per minute and address, 0 for no limit (30)\n"
               "  --head-time SECONDS    time for a request's head (5)\n"
               "  --body-time SECONDS    time for a request's body after its head (60)\n"
               "  --address-connections N  connections per address that have sent a byte, 0 for\n"
               "                         no limit (32)\n"
               "  --key-file PATH        key of the entry forms' tokens, shared by servers behind one\n"
               "                         proxy (32 bytes or more, mode 600); default: a fresh one\n"
               "  --trust-proxy          take the client address from X-Forwarded-For when the\n"
               "                         request comes from this machine (a reverse proxy)\n"
               "  --secure-cookies       the public address is https: cookies travel only over it\n"
               "  --workers N            proofs verified at once by this server, 0 for none (1)\n"
               "  --verifier PATH        the verifier (zevheadless beside zevrankd)\n"
               "  --verifier-data DIR    where the verifier finds the game's data (its own search)\n"
               "  --verify-cpu SECONDS   CPU time of one verification (30)\n"
               "  --verify-memory MB     address space of one verification, 0 for no limit (512)\n"
               "  --verify-wall SECONDS  wall-clock time of one verification (60)\n"
               "  --verify-frames N      frames of a replay played at most (1080000, five hours)\n"
               "  --replay-bytes N       largest replay taken (4194304)\n"
               "  --lease SECONDS        how long a proof stays with a worker that stopped answering (30)\n"
               "  --replay-folder DIR    keep replays in this folder, not in the database\n"
               "  --password-entries     also take a password without a replay, into its own list\n"
               "  --backup FILE          copy the SQLite database into the new file FILE (while a\n"
               "                         server may be using it) and end\n"
               "  --play DIR             the game's page (make web's build/web) under /play/, and\n"
               "                         /watch/ID playing the replays of proven entries\n"
               "  --help                 this text\n"
               "  --version              the version\n\n"
               "Logs one line per request to the standard error; stops cleanly on SIGTERM or SIGINT.\n");
}

// Takes the whole text as one number within [low, high]. An empty text leaves end at its start,
// "5x" leaves end on the x, an overflow sets errno, and "nan" fails both comparisons, so all of
// these are refused. Fractions pass: the callers that cast to an integer drop them, and "2.9"
// threads become 2. out is written even when the answer is false.
bool number(const char* text, double low, double high, double& out) {
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && out >= low && out <= high;
}

// Everything the command line can set, grouped by the part that receives it. Fields that no option
// touches keep the defaults of their own structs; an empty database, keyFile or backupFile means
// the option was not given.
struct Arguments {
  ServerOptions server;
  std::string database;
  std::string keyFile;
  std::string backupFile;
  StoreOptions store;
  SiteOptions site;
  WorkerOptions workers;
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
      a.site.secureCookies = true;
      continue;
    }
    if (option == "--password-entries") {
      a.site.passwordEntries = true;
      continue;
    }
    // The options without a value have been dealt with above, so whatever gets here is assumed to
    // take one. An unknown option ends here when it is the last word, and in the final else when
    // another word follows it.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "zevrankd: %s needs a value, or is unknown\n", option.c_str());
      return 2;
    }
    // Steps i onto the value, so the loop does not read it as an option; a value may therefore
    // begin with dashes.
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
    } else if (option == "--backup") {
      a.backupFile = value;
    } else if (option == "--play") {
      // A missing or unreadable path counts as no page: the error code only keeps the check from
      // throwing.
      std::error_code ignored;
      if (!std::filesystem::is_regular_file(std::filesystem::path(value) / "index.html", ignored)) {
        std::fprintf(stderr, "zevrankd: %s holds no page (index.html): build it with make web\n", value);
        return 2;
      }
      a.site.playFolder = value;
    } else if (option == "--threads" && number(value, 1, 16384, n)) {
      a.server.threads = static_cast<int>(n);
    } else if (option == "--db-connections" && number(value, 1, 1000, n)) {
      a.store.connections = static_cast<size_t>(n);
    } else if (option == "--workers" && number(value, 0, 256, n)) {
      a.workers.workers = static_cast<int>(n);
    } else if (option == "--verifier") {
      a.workers.verifier.program = value;
    } else if (option == "--verifier-data") {
      a.workers.verifier.dataFolder = value;
    } else if (option == "--verify-cpu" && number(value, 1, 86400, n)) {
      a.workers.verifier.cpuSeconds = n;
    } else if (option == "--verify-memory" && number(value, 0, 1 << 20, n)) {
      // Megabytes to bytes: 512 becomes 536870912. The cast comes before the shift because a
      // double cannot be shifted, and 0 stays 0, the value for no limit.
      a.workers.verifier.memoryBytes = static_cast<uint64_t>(n) << 20;
    } else if (option == "--verify-wall" && number(value, 0.1, 86400, n)) {
      a.workers.verifier.wallSeconds = n;
    } else if (option == "--verify-frames" && number(value, 1, 1e9, n)) {
      a.workers.verifier.maxFrames = static_cast<uint64_t>(n);
    } else if (option == "--replay-bytes" && number(value, 1024, 1 << 30, n)) {
      // The site and the verifier get the same limit, so they agree on which replay is too large.
      a.site.maxReplayBytes = a.workers.verifier.maxReplayBytes = static_cast<uint64_t>(n);
      // An entry's request carries the form's other fields beside the replay, so the room for an
      // ordinary request is added on top. No option changes maxRequestBytes, so the order of the
      // options does not matter here.
      a.server.maxEntryBytes = static_cast<size_t>(n) + a.server.maxRequestBytes;
    } else if (option == "--lease" && number(value, 0.5, 86400, n)) {
      a.workers.leaseSeconds = n;
    } else if (option == "--replay-folder") {
      a.store.replayFolder = value;
    } else if (option == "--request-rate" && number(value, 0, 1e6, n)) {
      a.server.requestsPerSecond = n;
    } else if (option == "--entry-rate" && number(value, 0, 1e6, n)) {
      a.server.entriesPerMinute = n;
    } else if (option == "--refusal-rate" && number(value, 0, 1e6, n)) {
      a.server.refusalsPerMinute = n;
    } else if (option == "--head-time" && number(value, 0.1, 3600, n)) {
      a.server.headSeconds = n;
    } else if (option == "--body-time" && number(value, 0.1, 3600, n)) {
      a.server.bodySeconds = n;
    } else if (option == "--address-connections" && number(value, 0, 1e6, n)) {
      a.server.connectionsPerAddress = static_cast<int>(n);
    } else {
      // Also reached by a known option whose number is out of range or malformed, since number()
      // is part of each condition: "--threads 0" is reported as a bad option together with its
      // value.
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
  // New threads inherit the mask of the thread that makes them, so this has to come before
  // anything that may start one. A thread with these signals unblocked could receive SIGTERM
  // itself and end the process without the orderly stop below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client may close its connection while an answer is being written. With the signal ignored
  // the write fails with EPIPE instead of ending the whole server.
  signal(SIGPIPE, SIG_IGN);

  // The per-user folder is looked up only without --db, so a server with an explicit database runs
  // for a user who has none. This stands before the backup branch, which then copies the default
  // database when none is named.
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
  // A backup ends the program before the store is opened, a port is bound or a worker is started,
  // so it can run beside a live server.
  if (!args.backupFile.empty()) {
    if (args.database.rfind("sqlite:", 0) != 0) {
      std::fprintf(stderr, "zevrankd: --backup copies a SQLite database; copy PostgreSQL with pg_dump\n");
      return 2;
    }
    // substr(7) drops the "sqlite:" checked above and leaves the path.
    if (sqlite_file::backup(args.database.substr(7), args.backupFile, error) != zev::STATUS_OK) {
      std::fprintf(stderr, "zevrankd: no copy: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(stderr, "zevrankd: %s copied into %s\n", args.database.substr(7).c_str(), args.backupFile.c_str());
    return 0;
  }
  if (args.workers.workers > 0) {
    // A reference, so the path worked out here is also the one that the workers and the probe
    // below receive.
    std::string& verifier = args.workers.verifier.program;
    if (verifier.empty()) {
      const std::string self = zev::ownProgramPath();
      // Keeps the folder with its slash: /usr/bin/zevrankd gives /usr/bin/zevheadless. Without any
      // slash rfind returns npos, npos + 1 wraps to 0, and the bare name is left.
      verifier = self.substr(0, self.rfind('/') + 1) + "zevheadless";
    }
    // Checked before the database is opened, so a wrong path ends the start early. access() sets
    // errno, which the message prints.
    if (::access(verifier.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "zevrankd: no verifier at %s (give --verifier, or --workers 0): %s\n", verifier.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  if (openRankingStore(args.database, store, error, args.store) != zev::STATUS_OK) {
    std::fprintf(stderr, "zevrankd: cannot open the database: %s\n", error.c_str());
    return 1;
  }
  FormKey key;
  // The conditional picks which way of getting a key is tried, and the whole expression is true
  // when that way failed. A fresh key belongs to this process alone, which is why servers behind
  // one proxy need the file. newFormKey gives no error text, hence the fixed words in the message.
  if (args.keyFile.empty() ? newFormKey(key) != zev::STATUS_OK
                           : readFormKey(args.keyFile, key, error) != zev::STATUS_OK) {
    std::fprintf(stderr, "zevrankd: no form key: %s\n", args.keyFile.empty() ? "no randomness" : error.c_str());
    return 1;
  }
  // Built even with --workers 0, so the callback and the stop() at the end need no special case;
  // only start() is skipped.
  ProofWorkers workers(*store, args.workers);
  // Set before the site is built from these options. The lambda refers to workers, which is
  // declared before site and so is destroyed after it.
  args.site.proofQueued = [&workers] { workers.wake(); };
  Site site(*store, key, args.site);
  HttpServer server(site, args.server);
  // Binding comes before the verifier is probed and the workers start, so a port already in use
  // ends the program before any proof is taken up.
  if (server.bind(error) != zev::STATUS_OK) {
    std::fprintf(stderr, "zevrankd: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "zevrankd: %s\n", store->description().c_str());
  if (args.workers.workers > 0) {
    std::string rules;
    // rules carries two things: the rules the verifier plays by when the probe succeeds, and the
    // reason when it fails.
    if (!probeVerifier(args.workers.verifier, rules)) {
      std::fprintf(stderr, "zevrankd: the verifier %s does not work: %s\n", args.workers.verifier.program.c_str(),
                   rules.c_str());
      return 1;
    }
    std::fprintf(stderr, "zevrankd: %d worker%s verifying replays of %s with %s; the verifier gets %s\n",
                 args.workers.workers, args.workers.workers == 1 ? "" : "s", rules.c_str(),
                 args.workers.verifier.program.c_str(), networkIsolation().c_str());
    workers.start();
  }
  const std::string& host = args.server.host;
  std::printf("zevrankd: listening on http://%s%s%s:%d/\n", host.find(':') != std::string::npos ? "[" : "",
              host.c_str(), host.find(':') != std::string::npos ? "]" : "", server.port());
  // Standard output is buffered in full when it is a pipe or a file; without the flush, a program
  // waiting for this line to learn the port would not see it while the server runs.
  std::fflush(stdout);

  // sigwait takes a signal that is blocked and pending, so one sent since the mask was set is not
  // lost. stop() then runs on an ordinary thread, free of the limits of a signal handler, and
  // makes run() below return.
  std::thread waiter([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::fprintf(stderr, "zevrankd: %s, stopping\n", strsignal(signal));
    server.stop();
  });
  // Not joined: if run() returned without a signal, a join would wait on sigwait for good.
  waiter.detach();
  // Returns once the listening socket is closed and every request that was being answered has
  // had its answer; only then does the database close.
  server.run();
  // The workers use the store by reference, so they stop before it is closed. They stop after the
  // server, because a request still being answered may wake them.
  workers.stop();
  store.reset();
  std::fprintf(stderr, "zevrankd: stopped\n");
  return 0;
}
