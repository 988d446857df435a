// The database as the server leaves it: a database of an older version migrated on start with
// its passwords gone to hashes, the SQLite files kept from other users, a damaged file refused
// with the way out, and the copy zevrankd --backup makes while the server runs.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/ranking_password.h"
#include "integration/run_program.h"
#include "rankd_support.h"
#include "tools/rankd/ranking_store.h"

namespace zev::test {
namespace {

// The order matters. The first three belong to the fixture's entries Alone, Hidden and Proven,
// which the loop below matches by index, and the fourth belongs to the proof still waiting. All
// four are also the texts searched for in the migrated SQLite files.
const char* const OLD_PASSWORDS[] = {"6JJ8-CLU6-J94U-2NX2", "YP76-WV6S-WRKB-APAZ", "XM2Y-MPLT-JEJK-R62Y",
                                     "5PNR-98PB-4L42-CPAW"};

// A file that cannot be opened gives an empty string and no error, so a log file that is gone can
// still be added to a search.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing file gives 0, which equals none of the modes expected here, so a file that was not
// made fails the check too.
unsigned modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class DatabaseTest : public ::testing::TestWithParam<Backend> {};

// The fixture is loaded straight through the database's own client library, so the first server to
// see it is the one restart() starts, and the migration has to happen there.
TEST_P(DatabaseTest, AnOlderDatabaseIsMigratedOnStartAndKeepsNoPassword) {
  RankingSite site;
  const std::string fixture = fileText(std::string(ZEV_SOURCE_DIR) + "/tests/rankd/data/schema-2." +
                                       (GetParam() == Backend::SQLITE ? "sqlite" : "postgresql") + ".sql");
  if (GetParam() == Backend::SQLITE) {
    const std::string path = site.folder.file("ranking.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The journal mode is stored in the file, so the server meets a database already in WAL mode.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, fixture.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ::chmod(path.c_str(), 0644);  // as the older server made it
    // The prefix is seven characters long; substr(7) takes it off again wherever the plain path is
    // needed.
    site.database = "sqlite:" + path;
  } else {
    std::string reason;
    PostgresCluster* cluster = PostgresCluster::shared(reason);
    // Without PostgreSQL's programs the test is skipped; with them, a cluster that does not start
    // is a failure.
    if (!cluster && postgresBinDir().empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(cluster) << reason;
    site.database = cluster->newDatabase();
    PGconn* conn = PQconnectdb(site.database.c_str());
    PGresult* r = PQexec(conn, fixture.c_str());
    // PQexec returns the result of the last statement, so the fixture has to end with one that
    // returns rows.
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
  }
  ASSERT_TRUE(site.restart());
  Browser browser(site.server->port());
  httplib::Result table = browser.get("/hiscore.json?list=all");
  ASSERT_TRUE(table);
  const nlohmann::json rows = nlohmann::json::parse(table->body)["rows"];
  // Three rows: the waiting proof is not in the table, even with list=all.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["name"], "Proven");
  EXPECT_EQ(rows[0]["replay"], "/replay/3.zrp");
  EXPECT_EQ(rows[1]["name"], "Alone");
  EXPECT_EQ(rows[2]["name"], "Hidden");
  EXPECT_TRUE(rows[2]["hidden"].get<bool>());
  httplib::Result replay = browser.get("/replay/3.zrp");
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->body, std::string("ZRPL\x01", 5));
  // Each password is still known by its hash: entered once, and the waiting proof holds its own.
  for (int i = 0; i < 3; ++i) {
    httplib::Result again = browser.get(std::string("/hiscore_enter.shtml?") + OLD_PASSWORDS[i]);
    ASSERT_TRUE(again);
    EXPECT_NE(again->body.find(i == 0 ? "Alone" : i == 1 ? "Hidden" : "Proven"), std::string::npos) << i;
  }
  httplib::Result waiting = browser.get("/proof/fedcba9876543210fedcba9876543210.json");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(nlohmann::json::parse(waiting->body)["state"], "queued");
  // The server is stopped first because the test now opens the same database itself, through the
  // store.
  ASSERT_EQ(site.server->stop(), 0);
  {
    // The waiting proof holds its password by the hash: another proof of it is refused.
    std::unique_ptr<rankd::RankingStore> store;
    std::string error;
    ASSERT_EQ(rankd::openRankingStore(site.database, store, error), 0) << error;
    rankd::Proof proof;
    proof.entry.password = OLD_PASSWORDS[3];
    // The key differs from the waiting proof's, so the two proofs share the password and not the
    // key.
    proof.key = "00000000000000000000000000000001";
    proof.replaySha256 = "dddd";
    rankd::SubmitOutcome outcome{};
    const std::vector<uint8_t> bytes = {'Z', 'R', 'P', 'L', 3};
    // A refusal is not an error: the call still returns 0, and the reason comes back in outcome.
    ASSERT_EQ(store->submitProof(proof, bytes, outcome), 0);
    EXPECT_EQ(outcome, rankd::SubmitOutcome::SAME_PASSWORD);
  }

  // None of the passwords' text is left.
  if (GetParam() == Backend::SQLITE) {
    const std::string path = site.database.substr(7);
    // In WAL mode, pages may still be in the log and not yet in the main file, so both are
    // searched.
    const std::string bytes = fileText(path) + fileText(path + "-wal");
    for (const char* password : OLD_PASSWORDS) EXPECT_EQ(bytes.find(password), std::string::npos) << password;
    // The file was set to 0644 above, so this shows that the mode of an existing file is narrowed
    // as well.
    EXPECT_EQ(modeOf(path), 0600u);
  } else {
    PGconn* conn = PQconnectdb(site.database.c_str());
    PGresult* r = PQexec(conn,
                         "SELECT count(*) FROM information_schema.columns WHERE table_name IN ('entries', 'proofs') "
                         "AND column_name = 'password'");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "0");
    PQclear(r);
    PQfinish(conn);
  }
  // And it starts again as it is.
  ASSERT_TRUE(site.restart());
  Browser after(site.server->port());
  httplib::Result still = after.get("/hiscore.json?list=all");
  ASSERT_TRUE(still);
  // The second start finds the schema already migrated and must leave the three entries as they
  // were.
  EXPECT_EQ(nlohmann::json::parse(still->body)["total"], 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseTest, ::testing::Values(Backend::SQLITE, Backend::POSTGRES),
                         backendTestName);

TEST(DatabaseFileTest, TheFilesAreTheServersAlone) {
  TempDir home;
  // The default database, in a per-user folder the server makes.
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied, because setenv and unsetenv may invalidate the pointer getenv returned.
  const std::string savedValue = saved ? saved : "";
  const char* appData = std::getenv("APPDATA");
  const std::string appDataValue = appData ? appData : "";
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  unsetenv("APPDATA");
  std::string error;
  auto server = ServerProcess::start({"--workers", "0", "--password-entries"}, home.file("zevrankd.log"), error);
  // The environment is put back before the assertion, since a failed ASSERT_TRUE returns at once
  // and later tests in this process would inherit the temporary folder.
  saved ? setenv("XDG_DATA_HOME", savedValue.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  if (appData) setenv("APPDATA", appDataValue.c_str(), 1);
  ASSERT_TRUE(server) << error;
  Browser browser(server->port());
  ASSERT_TRUE(enterRecord(browser, makePassword(31, 2, 206, 5), "Private"));
  const std::string folder = home.file("vaskel");
  EXPECT_EQ(modeOf(folder), 0700u);
  // Checked while the server still runs, because SQLite normally removes the -wal and -shm files
  // when the last connection closes.
  for (const char* file : {"/ranking.sqlite", "/ranking.sqlite-wal", "/ranking.sqlite-shm"})
    EXPECT_EQ(modeOf(folder + file), 0600u) << file;
}

TEST(DatabaseFileTest, ADamagedFileIsRefusedWithTheWayOutAndACopyRestoresIt) {
  RankingSite site;
  ASSERT_TRUE(site.open(Backend::SQLITE));
  Browser browser(site.server->port());
  // Scores 10 to 400 give forty different passwords, and the restored copy is counted against that
  // number at the end.
  for (uint32_t score = 1; score <= 40; ++score)
    ASSERT_EQ(enterRecord(browser, makePassword(score * 10, 1, 207, 2), "Kept" + std::to_string(score))->status, 201);
  // A copy while the server runs.
  const std::string path = site.database.substr(7);
  const std::string copy = site.folder.file("copy.sqlite");
  const std::string zevrankd = ZEVRANKD;
  RunResult made = runProgram(zevrankd, {"--db", site.database, "--backup", copy});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  EXPECT_EQ(modeOf(copy), 0600u);
  // A backup does not overwrite: the same target a second time is refused.
  RunResult again = runProgram(zevrankd, {"--db", site.database, "--backup", copy});
  EXPECT_NE(again.exitCode, 0);
  EXPECT_NE(again.output.find("exists already"), std::string::npos) << again.output;
  // A clean close lets SQLite fold the log into the main file, so the damage below is not hidden
  // by newer pages in the log.
  ASSERT_EQ(site.server->stop(), 0);

  // Twenty bytes of the first table page's header overwritten: the server will not start on it.
  {
    // Opening with both in and out keeps the contents; out alone would empty the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // With pages of 4096 bytes the second page starts at offset 4096. One byte further keeps its
    // type byte and overwrites offsets 4097 to 4116.
    file.seekp(4096 + 1);
    file.write("\x55\xAA\x55\xAA\x55\xAA\x55\xAA\x55\xAA\x55\xAA\x55\xAA\x55\xAA\x55\xAA\x55\xAA", 20);
  }
  std::string error;
  EXPECT_FALSE(ServerProcess::start({"--db", site.database, "--workers", "0"}, site.logPath(), error));
  EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
  EXPECT_NE(error.find("zevrankd --backup FILE"), std::string::npos) << error;
  EXPECT_NE(error.find(".recover"), std::string::npos) << error;

  // The copy put back in its place.
  std::filesystem::copy_file(copy, path, std::filesystem::copy_options::overwrite_existing);
  // The log and its index belong to the replaced file; SQLite could otherwise apply old pages to
  // the copy. Removing a file that does not exist is no error.
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  ASSERT_TRUE(site.restart());
  Browser after(site.server->port());
  httplib::Result table = after.get("/hiscore.json?list=password");
  ASSERT_TRUE(table);
  EXPECT_EQ(nlohmann::json::parse(table->body)["total"], 40);
}

}  // namespace
}  // namespace zev::test
