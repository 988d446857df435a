/*
 * Runs the programs behind the ranking tests and talks to them as a browser would. RankingSite
 * picks a database, taking one from the PostgreSQL cluster shared by the whole test process when
 * asked to, and starts the server through ServerProcess, which learns the port from the log.
 * Browser then sends requests to that port and carries cookies from each answer to the next
 * request, and the enter functions first fetch the form because its token must go back with the
 * post. The processes are owned by their objects: destroying a ServerProcess kills the server, and
 * destroying the cluster stops PostgreSQL and deletes its folder.
 */
#include "rankd_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "game/ranking_password.h"
#include "integration/run_program.h"

namespace zev::test {
namespace {

// A sanitizer build of the server starts slowly on a busy machine.
constexpr int START_TIMEOUT_MS = 30000;

// The user and group a child process changes to before it runs its program.
struct Account {
  uid_t uid;
  gid_t gid;
};

// Runs a program to its end with its output into `logPath`; as `account` when given.
int runAs(const std::vector<std::string>& argv, const Account* account, const std::string& logPath) {
  pid_t pid = fork();
  if (pid == 0) {
    // Appending lets several runs share one log, so an error message can show all of them. The
    // descriptor itself closes on exec, but the copies made by dup2 do not carry that flag and
    // stay open as the program's outputs.
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups, so they go first. If a step fails the child exits with 126 rather than run the
    // program with the wrong rights.
    if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0))
      _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv returns only when it failed, and then 127 is the exit code, as in a shell. It does not
    // search PATH, so the callers pass full paths.
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // An end by signal is turned into 128 plus its number, so a program killed by signal 9 gives 137
  // and cannot be taken for a success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back.
// Returns 0 when that fails. The port is free again on return and not reserved for the caller.
int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

// A file that cannot be opened gives an empty string. startProgram relies on this when the log
// does not exist yet.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string backendName(Backend backend) { return backend == Backend::SQLITE ? "SQLite" : "PostgreSQL"; }

// Looks in the environment variable first, then in Debian's folders, then in two common ones. An
// empty result means not installed, which the tests take as the ground to skip instead of fail.
std::string postgresBinDir() {
  if (const char* dir = std::getenv("ZEV_POSTGRES_BINDIR")) return dir;
  // Debian keeps the server programs out of PATH, one folder per major version.
  glob_t found{};
  std::string best;
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0) {
    // glob returns its matches sorted, so the last one wins: with folders 15 and 16 the programs
    // of 16 are used.
    for (size_t i = 0; i < found.gl_pathc; ++i) best = found.gl_pathv[i];
  }
  globfree(&found);
  if (!best.empty()) return best.substr(0, best.size() - std::strlen("/initdb"));
  for (const char* dir : {"/usr/local/bin", "/usr/bin"}) {
    if (executable(std::string(dir) + "/initdb") && executable(std::string(dir) + "/pg_ctl")) return dir;
  }
  return "";
}

// Starts the cluster on the first call and remembers the outcome, a failure included, so a setup
// that cannot work is tried once and not again for each test. The static pointer keeps the cluster
// until the process exits, when its destructor stops it.
PostgresCluster* PostgresCluster::shared(std::string& reason) {
  static std::unique_ptr<PostgresCluster> cluster;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto c = std::unique_ptr<PostgresCluster>(new PostgresCluster());
    if (c->start(failure)) cluster = std::move(c);
  }
  reason = failure;
  return cluster.get();
}

bool PostgresCluster::start(std::string& reason) {
  binDir_ = postgresBinDir();
  if (binDir_.empty()) {
    reason = "PostgreSQL is not installed (no initdb; scripts/setup-debian.sh installs it)";
    return false;
  }
  // As root the cluster runs as nobody, who may not reach a TMPDIR below root's home.
  std::filesystem::path base = geteuid() == 0 ? "/tmp" : std::filesystem::temp_directory_path();
  // mkdtemp writes the chosen name over the X characters, so the string itself holds the folder's
  // path afterwards.
  std::string pattern = (base / "zev-postgres-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    reason = "no temporary folder";
    return false;
  }
  folder_ = pattern;
  Account nobody{};
  if (geteuid() == 0) {
    // PostgreSQL will not run as root.
    const passwd* entry = getpwnam("nobody");
    if (!entry) {
      reason = "running as root and there is no user 'nobody' to run PostgreSQL as";
      return false;
    }
    nobody = {entry->pw_uid, entry->pw_gid};
    // Kept for the destructor, which has to run pg_ctl as the same user.
    asNobody_ = true;
    // mkdtemp makes a folder that only its owner can enter, so without this initdb could not write
    // there as nobody.
    if (chown(folder_.c_str(), nobody.uid, nobody.gid) != 0) {
      reason = "cannot hand " + folder_ + " to nobody";
      return false;
    }
  }
  const Account* account = asNobody_ ? &nobody : nullptr;
  std::string log = folder_ + "/setup.log";
  // Trust authentication is why the database addresses built below carry no password. Leaving out
  // the sync saves time, and nothing here has to survive a crash of the machine.
  if (runAs({binDir_ + "/initdb", "-D", folder_ + "/data", "-U", "zev", "-A", "trust", "-E", "UTF8",
             "--no-locale", "--no-sync"},
            account, log) != 0) {
    reason = "initdb failed:\n" + readFile(log);
    return false;
  }
  // Another process may take the port between freePort and the start of the server, so each try
  // asks for a new one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = freePort();
    std::string settings = "-p " + std::to_string(port_) + " -k " + folder_ +
                           " -c listen_addresses=127.0.0.1 -c max_connections=300";
    // With -w pg_ctl returns only when the server accepts connections or 60 seconds have passed,
    // so a success here means that tests can connect at once.
    if (runAs({binDir_ + "/pg_ctl", "-D", folder_ + "/data", "-o", settings, "-l", folder_ + "/server.log",
               "-w", "-t", "60", "start"},
              account, log) == 0)
      return true;
  }
  reason = "pg_ctl start failed:\n" + readFile(log) + readFile(folder_ + "/server.log");
  return false;
}

PostgresCluster::~PostgresCluster() {
  Account nobody{};
  if (asNobody_) {
    const passwd* entry = getpwnam("nobody");
    nobody = {entry->pw_uid, entry->pw_gid};
  }
  // Immediate mode skips the orderly shutdown, which would only save data that is deleted next.
  // Waiting for the end matters, because the server must not still be writing while its folder is
  // removed.
  runAs({binDir_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"},
        asNobody_ ? &nobody : nullptr, folder_ + "/setup.log");
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string PostgresCluster::adminUrl() const {
  return "postgresql://zev@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

// The counter gives ranking_1, ranking_2 and so on, so tests share one server but no tables. A
// failed creation is recorded as a test failure and the address is still returned.
std::string PostgresCluster::newDatabase() {
  std::string name = "ranking_" + std::to_string(++databases_);
  PGconn* conn = PQconnectdb(adminUrl().c_str());
  PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) ADD_FAILURE() << "CREATE DATABASE: " << PQerrorMessage(conn);
  PQclear(r);
  PQfinish(conn);
  return "postgresql://zev@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

// Port 0 lets the system pick a free port, so servers can run side by side; the real number is
// read from the line that the server prints.
std::unique_ptr<ServerProcess> ServerProcess::start(const std::vector<std::string>& args,
                                                    const std::string& logPath, std::string& error) {
  std::vector<std::string> argv = {ZEVRANKD, "--listen", "127.0.0.1:0"};
  argv.insert(argv.end(), args.begin(), args.end());
  return startProgram(argv, "listening on http://127.0.0.1:", logPath, error);
}

std::unique_ptr<ServerProcess> ServerProcess::startProgram(const std::vector<std::string>& argv,
                                                           const std::string& portMarker,
                                                           const std::string& logPath, std::string& error) {
  // Both outputs go to the log, where the port line is looked for (in what this start adds to
  // it): a pipe closed after that line would end a program that goes on writing.
  size_t before = readFile(logPath).size();
  pid_t pid = fork();
  if (pid == 0) {
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit leaves without running the exit handlers copied from the parent. A plain exit would
    // destroy the shared cluster object in the child and so stop the database the tests are using.
    _exit(127);
  }
  auto server = std::unique_ptr<ServerProcess>(new ServerProcess());
  server->pid_ = pid;
  server->logPath_ = logPath;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
  std::string log;
  while (std::chrono::steady_clock::now() < deadline) {
    // Skips what earlier starts wrote to the same log. After a restart the old port line is still
    // there, and without this its port would be taken for the new one.
    log = server->log().substr(before);
    size_t at = log.find(portMarker);
    if (at != std::string::npos) {
      size_t digits = at + portMarker.size();
      size_t end = log.find_first_not_of("0123456789", digits);
      // The number counts only when another character follows it. If the log so far ends in ":54",
      // the rest of 54321 may still be on its way, so the loop reads again.
      if (end != std::string::npos && end > digits) {
        server->port_ = std::stoi(log.substr(digits, end - digits));
        return server;
      }
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      // The process has ended and has been reaped, so its id may be given to another process.
      // Clearing it keeps kill below from signalling that one.
      server->pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server->kill();
  error = argv[0] + " did not start:\n" + log;
  return nullptr;
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) kill();
}

// Asks the server to end and returns its exit code, or 128 plus the signal that ended it. Returns
// -1 when it was not running or had to be killed after 30 seconds, so a test can tell an orderly
// end from a hang.
int ServerProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits after the signal, so on return the process is gone and reaped. Clearing the id makes a
// second call, such as the one from the destructor, do nothing.
void ServerProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ServerProcess::log() const { return readFile(logPath_); }

Browser::Browser(int port) : client_("127.0.0.1", port) {
  client_.set_keep_alive(true);
  client_.set_tcp_nodelay(true);
  client_.set_read_timeout(30);
  client_.set_connection_timeout(10);
}

// Joins the kept cookies into one header, as in "a=1; b=2", and sends no such header when there
// are none.
httplib::Headers Browser::withCookies(const httplib::Headers& extra) const {
  httplib::Headers headers = extra;
  std::string cookie;
  for (const auto& [name, value] : cookies_) cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
  if (!cookie.empty()) headers.emplace("Cookie", cookie);
  return headers;
}

// Keeps only the name and value before the first semicolon; attributes such as the path are not
// looked at. A later cookie of the same name replaces the earlier one, and a request without an
// answer changes nothing.
void Browser::keepCookies(const httplib::Result& result) {
  if (!result) return;
  for (size_t i = 0; i < result->get_header_value_count("Set-Cookie"); ++i) {
    std::string cookie = result->get_header_value("Set-Cookie", i);
    std::string pair = cookie.substr(0, cookie.find(';'));
    size_t equals = pair.find('=');
    if (equals != std::string::npos) cookies_[pair.substr(0, equals)] = pair.substr(equals + 1);
  }
}

httplib::Result Browser::get(const std::string& target, const httplib::Headers& extra) {
  httplib::Result result = client_.Get(target, withCookies(extra));
  keepCookies(result);
  return result;
}

httplib::Result Browser::post(const std::string& path, const httplib::Params& form,
                              const httplib::Headers& extra) {
  httplib::Result result = client_.Post(path, withCookies(extra), form);
  keepCookies(result);
  return result;
}

httplib::Result Browser::postMultipart(const std::string& path, const httplib::MultipartFormDataItems& items) {
  httplib::Result result = client_.Post(path, withCookies({}), items);
  keepCookies(result);
  return result;
}

// Returns the text between two marks. With `from` the search starts there and moves past the
// closing mark on success, so repeated calls walk through a page: "[x][y]" gives x, then y. When a
// mark is missing the result is empty and `from` keeps its value.
std::string between(const std::string& text, std::string_view before, std::string_view after, size_t* from) {
  size_t start = text.find(before, from ? *from : 0);
  if (start == std::string::npos) return "";
  start += before.size();
  size_t end = text.find(after, start);
  if (end == std::string::npos) return "";
  if (from) *from = end + after.size();
  return text.substr(start, end - start);
}

std::string formToken(const std::string& page) { return between(page, "name=\"token\" value=\"", "\""); }

std::string formTokenOf(Browser& browser) {
  httplib::Result form = browser.get("/hiscore_enter.shtml?" + makePassword(0, 0, 202, 0));
  return form ? formToken(form->body) : "";
}

// Gets the form before posting, as the token has to come from a page sent to this browser. If no
// form came, the post goes out with an empty token, and the test sees the server's answer to that.
httplib::Result enterRecord(Browser& browser, const std::string& password, const std::string& name) {
  httplib::Result form = browser.get("/hiscore_enter.shtml?" + password);
  std::string token = form ? formToken(form->body) : "";
  return browser.post("/hiscore_enter.shtml", {{"password", password}, {"name", name}, {"token", token}});
}

httplib::Result enterProof(Browser& browser, const std::string& password, const std::string& name,
                           const std::vector<uint8_t>& replay, const std::string& filename) {
  httplib::Result form = browser.get("/hiscore_enter.shtml?" + password);
  std::string token = form ? formToken(form->body) : "";
  httplib::MultipartFormDataItems items = {{"password", password, "", ""}, {"token", token, "", ""}, {"name", name, "", ""}};
  // A browser sends an unfilled file field as a part with no file name and no content, so an empty
  // replay is sent the same way.
  items.push_back({"replay", std::string(replay.begin(), replay.end()), replay.empty() ? "" : filename,
                   "application/octet-stream"});
  return browser.postMultipart("/hiscore_enter.shtml", items);
}

// Asks every 50 ms until the proof is proven or refused. When time runs out it returns an empty
// JSON object, which callers can still parse; the state then reads as empty and their comparison
// fails with a message.
std::string awaitProof(Browser& browser, const std::string& location, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    httplib::Result r = browser.get(location + ".json");
    // Searches the raw text, so it depends on the server writing its JSON without spaces after the
    // colon.
    if (r && r->status == 200 && (r->body.find("\"state\":\"proven\"") != std::string::npos ||
                                  r->body.find("\"state\":\"refused\"") != std::string::npos))
      return r->body;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "{}";
}

std::string zevdataPassword(uint32_t score, int level, int character, int digit) {
  RunResult r = runProgram(ZEVDATA, {"password", "encode", std::to_string(score), std::to_string(level),
                                     std::to_string(character), std::to_string(digit)});
  std::string password = between(r.output, "password: ", "\n");
  // A password is four groups of four characters with three dashes between them, 19 in all, so
  // another length means that the output was not understood.
  if (r.exitCode != 0 || password.size() != 19) ADD_FAILURE() << "zevdata password encode: " << r.output;
  return password;
}

bool RankingSite::open(Backend backend, std::vector<std::string> extraArgs) {
  if (backend == Backend::POSTGRES) {
    std::string reason;
    PostgresCluster* cluster = PostgresCluster::shared(reason);
    if (!cluster && postgresBinDir().empty()) {
      // GTEST_SKIP contains a return without a usable value and so does not fit a function
      // returning bool. The skip is recorded directly instead, and the caller has to check
      // IsSkipped and leave the test.
      GTEST_MESSAGE_(reason.c_str(), ::testing::TestPartResult::kSkip);
      return false;
    }
    if (!cluster) {
      ADD_FAILURE() << reason;
      return false;
    }
    database = cluster->newDatabase();
  } else {
    database = "sqlite:" + folder.file("ranking.sqlite");
  }
  return restart(std::move(extraArgs));
}

// Starts a server on the database already chosen, so entries and open proofs carry over from the
// one before. The old server is killed first, and thus two never work on the same database here.
bool RankingSite::restart(std::vector<std::string> extraArgs) {
  server.reset();
  // Tests run many requests from one address quickly; the limits have tests of their own.
  std::vector<std::string> args = {"--db", database, "--threads", "16"};
  bool limitsGiven = false;
  // Giving either limit drops both zero defaults. A test that passes only --entry-rate therefore
  // runs with the server's own request limit.
  for (const auto& a : extraArgs) limitsGiven = limitsGiven || a == "--request-rate" || a == "--entry-rate";
  if (!limitsGiven) args.insert(args.end(), {"--request-rate", "0", "--entry-rate", "0"});
  if (verifies) {
    // Short leases, so that a killed server's proofs come back soon.
    args.insert(args.end(), {"--workers", "1", "--verifier", ZEVHEADLESS, "--lease", "2"});
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves far more address space than any limit would allow.
    args.insert(args.end(), {"--verify-memory", "0"});
#endif
  } else {
    // Without a verifier nothing could be proven, so the site takes passwords alone and runs no
    // workers.
    args.insert(args.end(), {"--password-entries", "--workers", "0"});
  }
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::string error;
  server = ServerProcess::start(args, logPath(), error);
  if (!server) ADD_FAILURE() << error;
  return server != nullptr;
}

}  // namespace zev::test
