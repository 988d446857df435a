// Three servers on one PostgreSQL share the ranking and the queue of proofs: short games are sent
// to them in turn, one server is killed outright while it verifies, and in the end every game is
// proven exactly once, the killed server's proofs by the others.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "rankd_support.h"
#include "short_games.h"

namespace zev::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int GAMES = 30;  // the sanitizer build plays each game some ten times slower
#else
constexpr int GAMES = 300;
#endif
constexpr int SERVERS = 3;
constexpr int CLIENTS = 6;

// One query's rows as text.
std::vector<std::vector<std::string>> query(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* r = PQexec(conn, sql.c_str());
  std::vector<std::vector<std::string>> rows;
  if (PQresultStatus(r) != PGRES_TUPLES_OK) ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
  for (int i = 0; i < PQntuples(r); ++i) {
    rows.emplace_back();
    for (int j = 0; j < PQnfields(r); ++j) rows.back().push_back(PQgetvalue(r, i, j));
  }
  PQclear(r);
  PQfinish(conn);
  return rows;
}

int64_t count(const std::string& url, const std::string& sql) {
  auto rows = query(url, sql);
  return rows.empty() ? -1 : std::stoll(rows[0][0]);
}

TEST(ScaleOut, ThreeServersProveEveryGameOnceThoughOneIsKilled) {
  std::string reason;
  PostgresCluster* cluster = PostgresCluster::shared(reason);
  if (!cluster && postgresBinDir().empty()) GTEST_SKIP() << reason;
  ASSERT_TRUE(cluster) << reason;
  TempDir folder;
  const std::string database = cluster->newDatabase();
  std::vector<ShortGame> games = makeShortGames(folder.file("games"), GAMES, 5, 4);
  ASSERT_GE(games.size(), static_cast<size_t>(GAMES));
  games.resize(GAMES);

  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (int i = 0; i < SERVERS; ++i) {
    std::string error;
    std::vector<std::string> args = {"--db", database, "--request-rate", "0", "--entry-rate", "0",
                                     "--workers", "1", "--verifier", ZEVHEADLESS, "--lease", "2"};
#if defined(__SANITIZE_ADDRESS__)
    args.insert(args.end(), {"--verify-memory", "0"});
#endif
    std::string log = "zevrankd-";
    log += std::to_string(i);
    servers.push_back(ServerProcess::start(args, folder.file(log + ".log"), error));
    ASSERT_TRUE(servers.back()) << error;
  }
  // Each game under a password of its own: a record that comes up again takes another start digit.
  std::vector<std::string> passwords;
  std::map<std::string, int> digits;
  for (const ShortGame& g : games) {
    const int digit = digits[passwordOf(g.record, 0)]++;
    ASSERT_LT(digit, 10) << "more than ten games with one record";
    passwords.push_back(passwordOf(g.record, digit));
  }

  std::atomic<int> next{0};
  std::atomic<bool> killed{false};
  std::atomic<int> answered{0};
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  std::vector<std::thread> clients;
  for (int c = 0; c < CLIENTS; ++c) {
    clients.emplace_back([&] {
      for (int i; (i = next++) < GAMES;) {
        // In turn over the servers; one that is gone passes its share on to the next.
        for (int s = i % SERVERS, tries = 0; tries < SERVERS; s = (s + 1) % SERVERS, ++tries) {
          if (s == 0 && killed) continue;
          Browser b(servers[static_cast<size_t>(s)]->port());
          std::string name = "p";
          name += std::to_string(i);
          httplib::Result r = enterProof(b, passwords[static_cast<size_t>(i)], name, games[static_cast<size_t>(i)].bytes);
          if (!r) continue;
          // 409: sent again after a server died with the answer on its way; the first is queued.
          if (r->status != 303 && r->status != 409) {
            std::lock_guard<std::mutex> lock(failuresMutex);
            failures.push_back(std::to_string(r->status) + " " + r->body.substr(0, 300));
          }
          ++answered;
          break;
        }
      }
    });
  }
  // Server 0 is killed while it holds a proof of its own, once a third of the games are in.
  std::set<std::string> heldByKilled;
  std::string mine = "%:";
  mine += std::to_string(servers[0]->pid());
  mine += "/%";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!killed && std::chrono::steady_clock::now() < deadline) {
    if (answered >= GAMES / 3) {
      auto held = query(database, "SELECT id FROM proofs WHERE state = 1 AND worker LIKE '" + mine + "'");
      if (!held.empty()) {
        servers[0]->kill();
        killed = true;
        for (const auto& row : held) heldByKilled.insert(row[0]);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto& t : clients) t.join();
  ASSERT_TRUE(killed) << "server 0 never held a proof";
  EXPECT_TRUE(failures.empty()) << failures.size() << " refused, e.g. " << failures.front();

  // The others finish everything, the killed server's proofs once their leases have run out.
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (count(database, "SELECT COUNT(*) FROM proofs WHERE state < 2") > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(count(database, "SELECT COUNT(*) FROM proofs WHERE state < 2"), 0);

  // Every game proven exactly once: as many proofs and entries as games, no game or password twice.
  EXPECT_EQ(count(database, "SELECT COUNT(*) FROM proofs"), GAMES);
  EXPECT_EQ(count(database, "SELECT COUNT(*) FROM proofs WHERE state = 2"), GAMES)
      << query(database, "SELECT reason FROM proofs WHERE state = 3 LIMIT 1")[0][0];
  EXPECT_EQ(count(database, "SELECT COUNT(*) FROM entries WHERE proven"), GAMES);
  EXPECT_EQ(count(database, "SELECT COUNT(DISTINCT game_hash) FROM entries"), GAMES);
  EXPECT_EQ(count(database, "SELECT COUNT(DISTINCT replay_sha256) FROM proofs"), GAMES);
  EXPECT_EQ(count(database, "SELECT COUNT(*) FROM proofs p JOIN entries e ON e.id = p.entry_id"), GAMES);
  for (const std::string& id : heldByKilled) {
    auto row = query(database, "SELECT state, attempts, worker FROM proofs WHERE id = " + id);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], "2") << "proof " << id;
    EXPECT_GE(std::stoi(row[0][1]), 2) << "proof " << id;
    EXPECT_EQ(row[0][2].find(mine.substr(1, mine.size() - 2)), std::string::npos) << "proof " << id;
  }
  // Every server that is left shows the whole ranking.
  for (int s = 1; s < SERVERS; ++s) {
    Browser b(servers[static_cast<size_t>(s)]->port());
    httplib::Result r = b.get("/hiscore.json?per_page=1");
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("\"total\":" + std::to_string(GAMES)), std::string::npos);
  }
}

}  // namespace
}  // namespace zev::test
