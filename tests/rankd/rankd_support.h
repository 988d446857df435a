#pragma once
// What the web ranking's tests share: the real zevrankd on a free loopback port, a real
// PostgreSQL server of the test's own, and a client that keeps cookies like a browser.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace zev::test {

enum class Backend { SQLITE, POSTGRES };

std::string backendName(Backend backend);
inline std::string backendTestName(const ::testing::TestParamInfo<Backend>& p) { return backendName(p.param); }

// A PostgreSQL cluster in a temporary folder (initdb + pg_ctl), started on first use and
// stopped when the test program ends. Run as "nobody" when the tests run as root, because
// the server refuses root.
class PostgresCluster {
 public:
  // The cluster of this test process; nullptr with a reason when PostgreSQL is not installed
  // or does not start.
  static PostgresCluster* shared(std::string& reason);
  ~PostgresCluster();

  // A new, empty database of its own: its connection URL.
  std::string newDatabase();
  std::string adminUrl() const;

 private:
  PostgresCluster() = default;
  bool start(std::string& reason);

  std::string binDir_;
  std::string folder_;
  int port_ = 0;
  bool asNobody_ = false;
  int databases_ = 0;
};

// The installed PostgreSQL programs' folder, or "" when there are none.
std::string postgresBinDir();

// A running server program: zevrankd, or chromedriver for the browser test.
class ServerProcess {
 public:
  // Starts zevrankd with these arguments and "--listen 127.0.0.1:0"; waits until it listens.
  static std::unique_ptr<ServerProcess> start(const std::vector<std::string>& args,
                                              const std::string& logPath, std::string& error);
  // Starts any program that names its port in its output, in digits right after `portMarker`.
  // Both its outputs go to `logPath`.
  static std::unique_ptr<ServerProcess> startProgram(const std::vector<std::string>& argv,
                                                     const std::string& portMarker,
                                                     const std::string& logPath, std::string& error);
  ~ServerProcess();

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // SIGTERM, then the exit code once it has ended (128 + signal when killed).
  int stop();
  // SIGKILL, and waits for it.
  void kill();
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string logPath_;
};

// An HTTP client over loopback that keeps the cookies the site sets.
class Browser {
 public:
  explicit Browser(int port);

  httplib::Result get(const std::string& target, const httplib::Headers& extra = {});
  httplib::Result post(const std::string& path, const httplib::Params& form,
                       const httplib::Headers& extra = {});
  httplib::Result postMultipart(const std::string& path, const httplib::MultipartFormDataItems& items);
  std::map<std::string, std::string>& cookies() { return cookies_; }

 private:
  httplib::Headers withCookies(const httplib::Headers& extra) const;
  void keepCookies(const httplib::Result& result);

  httplib::Client client_;
  std::map<std::string, std::string> cookies_;
};

// The text between the first `before` (from `from` on) and the next `after`, or "" when either
// is missing; `from` moves past it.
std::string between(const std::string& text, std::string_view before, std::string_view after, size_t* from = nullptr);

// The token of the entry form in a page, or "".
std::string formToken(const std::string& page);

// A token of the browser's session, from the form of a password no test enters (score 0).
std::string formTokenOf(Browser& browser);

// Opens the entry page of the password and sends the form with the name, as a player does.
httplib::Result enterRecord(Browser& browser, const std::string& password, const std::string& name);

// Opens the entry page of the password and sends the form with the name and a replay file (its
// bytes; none sends the field empty, as a browser does when no file was chosen).
httplib::Result enterProof(Browser& browser, const std::string& password, const std::string& name,
                           const std::vector<uint8_t>& replay, const std::string& filename = "game.zrp");

// The proof page a submission was sent on to, polled until the proof has its answer: its JSON
// ("state", "reason", ...), or an empty object after `seconds`.
std::string awaitProof(Browser& browser, const std::string& location, double seconds = 120);

// A password zevdata makes, as a player gets it from zevrank.
std::string zevdataPassword(uint32_t score, int level, int character, int digit);

// A test's own ranking server on a fresh database of the backend. Skips the test when the
// backend is PostgreSQL and PostgreSQL is not installed.
struct RankingSite {
  TempDir folder;
  std::string database;
  std::unique_ptr<ServerProcess> server;
  // The server verifies replays with one worker and takes no password alone; otherwise it takes
  // passwords alone (the tests of the entry form's other rules) and verifies nothing.
  bool verifies = false;

  // False (with a GTest failure or skip already raised) when it could not start.
  bool open(Backend backend, std::vector<std::string> extraArgs = {});
  bool restart(std::vector<std::string> extraArgs = {});
  std::string logPath() const { return folder.file("zevrankd.log"); }
};

}  // namespace zev::test
