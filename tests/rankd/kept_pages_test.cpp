// The pages the server keeps until the ranking changes: what another server on the same
// database enters reaches them, and they come compressed to a client that takes it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "game/ranking_password.h"
#include "rankd_support.h"
#include "raw_connection.h"

namespace zev::test {
namespace {

class KeptPagesTest : public ::testing::TestWithParam<Backend> {};

int64_t totalOf(Browser& browser) {
  httplib::Result r = browser.get("/hiscore.json?list=password");
  if (!r || r->status != 200) return -1;
  return nlohmann::json::parse(r->body)["total"].get<int64_t>();
}

TEST_P(KeptPagesTest, AnotherServersEntryReachesTheKeptPages) {
  RankingSite site;
  if (!site.open(GetParam())) return;
  std::string error;
  auto other = ServerProcess::start({"--db", site.database, "--request-rate", "0", "--entry-rate", "0",
                                     "--password-entries", "--workers", "0"},
                                    site.folder.file("other.log"), error);
  ASSERT_TRUE(other) << error;
  Browser reader(other->port());
  ASSERT_EQ(totalOf(reader), 0);
  ASSERT_EQ(totalOf(reader), 0);  // now kept
  Browser player(site.server->port());
  httplib::Result entered = enterRecord(player, makePassword(4321, 3, 204, 1), "Elsewhere");
  ASSERT_TRUE(entered);
  ASSERT_EQ(entered->status, 201);
  // The other server learns of it by itself, a moment later.
  int64_t total = 0;
  for (int i = 0; i < 500 && total != 1; ++i) {
    total = totalOf(reader);
    if (total != 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(total, 1);
  httplib::Result table = reader.get("/hiscore.shtml?list=password");
  ASSERT_TRUE(table);
  EXPECT_NE(table->body.find("Elsewhere"), std::string::npos);
  // And the server that took it shows it at once.
  EXPECT_EQ(totalOf(player), 1);
}

TEST_P(KeptPagesTest, KeptPagesComeCompressedToAClientThatTakesIt) {
  RankingSite site;
  if (!site.open(GetParam())) return;
  Browser player(site.server->port());
  // Enough rows for the JSON to be worth compressing (a kilobyte).
  for (uint32_t score = 1; score <= 5; ++score) ASSERT_TRUE(enterRecord(player, makePassword(score, 2, 205, 3), "Zipped"));
  for (const char* target : {"/hiscore.shtml?list=all", "/hiscore.json?list=all", "/"}) {
    Browser browser(site.server->port());
    httplib::Result plain = browser.get(target, {{"Accept-Encoding", "identity"}});
    httplib::Result zipped = browser.get(target, {{"Accept-Encoding", "gzip"}});
    httplib::Result again = browser.get(target, {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(plain && zipped && again) << target;
    EXPECT_EQ(plain->get_header_value("Content-Encoding"), "") << target;
    EXPECT_EQ(zipped->get_header_value("Content-Encoding"), "gzip") << target;
    EXPECT_NE(plain->get_header_value("Vary").find("Accept-Encoding"), std::string::npos) << target;
    // The client has unpacked it: the same page.
    EXPECT_EQ(zipped->body, plain->body) << target;
    EXPECT_EQ(again->body, plain->body) << target;
  }
  // A HEAD of a kept page: its length, no body.
  RawConnection raw;
  ASSERT_TRUE(raw.open(site.server->port()));
  ASSERT_TRUE(raw.send("HEAD /hiscore.shtml HTTP/1.1\r\nHost: a\r\nAccept-Encoding: identity\r\n\r\n"
                       "GET /site.css HTTP/1.1\r\nHost: a\r\n\r\n"));
  const std::string head = raw.readResponse(10, true);
  EXPECT_EQ(responseStatus(head), 200);
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
  EXPECT_EQ(head.find("Content-Length: 0\r\n"), std::string::npos);
  EXPECT_EQ(responseStatus(raw.readResponse(10)), 200);  // the next request on the same connection
}

INSTANTIATE_TEST_SUITE_P(Backends, KeptPagesTest, ::testing::Values(Backend::SQLITE, Backend::POSTGRES),
                         backendTestName);

}  // namespace
}  // namespace zev::test
