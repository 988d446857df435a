// The two databases under the site: created and migrated on start, kept across restarts, and
// never opened by a server older than their schema.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "rankd_support.h"
#include "tools/rankd/ranking_store.h"

namespace zev::test {
namespace {

using rankd::RankingEntry;
using rankd::RankingStore;

// Tests open the ranking store directly, without a web server, on a SQLite file or a PostgreSQL
// database. SetUp chooses the database and leaves its address in url, which the tests pass to
// openRankingStore and execute uses for a connection of its own. Reopening the same url stands in
// for a server restart, so a test must let go of one store before it opens the next. The SQLite
// tests at the end use no fixture and check the journal mode and refused addresses.
class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::SQLITE) {
      url = "sqlite:" + folder.file("ranking.sqlite");
      return;
    }
    std::string reason;
    PostgresCluster* cluster = PostgresCluster::shared(reason);
    // A machine without PostgreSQL's programs skips the test, but a cluster that fails to start
    // although they are installed is a failure.
    if (!cluster && postgresBinDir().empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(cluster) << reason;
    // The cluster is shared, so the separate database keeps one test's schema and rows away from
    // another's.
    url = cluster->newDatabase();
  }

  // Runs one statement on the database behind the store's back.
  void execute(const std::string& sql) {
    if (GetParam() == Backend::SQLITE) {
      sqlite3* db = nullptr;
      // The seven characters cut off are the prefix "sqlite:", which SQLite itself would not take
      // as part of a path.
      ASSERT_EQ(sqlite3_open(url.substr(7).c_str(), &db), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      sqlite3_close(db);
    } else {
      PGconn* conn = PQconnectdb(url.c_str());
      PGresult* r = PQexec(conn, sql.c_str());
      // This status means a command that returns no rows, so a SELECT would fail here.
      EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
      PQclear(r);
      PQfinish(conn);
    }
  }

  TempDir folder;
  std::string url;
};

TEST_P(StoreTest, MigratesOnceAndKeepsEntriesAcrossRestarts) {
  RankingEntry entry;
  entry.password = "K7RX-D3WH-MPZ5-9BTF";
  entry.name = "Keeper";
  entry.score = 4'000'000'000u;  // beyond a signed 32-bit column
  // The lowest value of a signed 8-bit integer, which shows whether the sign survives storage.
  entry.level = -128;
  entry.hidden = true;
  entry.character = 216;
  entry.enteredAt = 1'700'000'000;
  // The first pass creates the schema and adds the entry, and the other two open what is already
  // there. The store is destroyed at the end of a pass, before the next one opens the database.
  for (int start = 0; start < 3; ++start) {
    std::unique_ptr<RankingStore> store;
    std::string error;
    ASSERT_EQ(rankd::openRankingStore(url, store, error), 0) << error;
    bool added = false, found = false;
    RankingEntry existing, read;
    if (start == 0) {
      ASSERT_EQ(store->addEntry(entry, added, existing), 0);
      EXPECT_TRUE(added);
    }
    // The return value reports whether the query worked and found whether there was a row, so both
    // need checking.
    ASSERT_EQ(store->findEntry(entry.password, found, read), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(read.name, entry.name);
    EXPECT_EQ(read.score, entry.score);
    EXPECT_EQ(read.level, entry.level);
    EXPECT_TRUE(read.hidden);
    EXPECT_EQ(read.character, entry.character);
    EXPECT_EQ(read.enteredAt, entry.enteredAt);
  }
}

TEST_P(StoreTest, RefusesASchemaNewerThanItKnows) {
  {
    // The inner block creates the schema and then destroys the store, so the version is changed
    // while no store is open.
    std::unique_ptr<RankingStore> store;
    std::string error;
    ASSERT_EQ(rankd::openRankingStore(url, store, error), 0) << error;
  }
  execute("UPDATE schema_version SET version = 99");
  std::unique_ptr<RankingStore> store;
  std::string error;
  EXPECT_NE(rankd::openRankingStore(url, store, error), 0);
  EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
}

TEST(SqliteStoreTest, UsesWriteAheadLogging) {
  TempDir folder;
  std::unique_ptr<RankingStore> store;
  std::string error;
  ASSERT_EQ(rankd::openRankingStore("sqlite:" + folder.file("r.sqlite"), store, error), 0) << error;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(folder.file("r.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // The text belongs to the statement, so it has to be compared before finalize.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST(SqliteStoreTest, NamesADatabaseItCanOpen) {
  std::unique_ptr<RankingStore> store;
  std::string error;
  EXPECT_NE(rankd::openRankingStore("ftp://example.org/ranking", store, error), 0);
  EXPECT_NE(rankd::openRankingStore("sqlite:/nonexistent-folder/r.sqlite", store, error), 0);
  // The error must name the path, so that whoever starts the server can see which file could not
  // be opened.
  EXPECT_NE(error.find("/nonexistent-folder/r.sqlite"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::SQLITE, Backend::POSTGRES),
                         backendTestName);

}  // namespace
}  // namespace zev::test
