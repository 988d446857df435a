// What the server does before a request reaches the pages: size and rate limits, the proxy's
// client address, the request log.
#include <gtest/gtest.h>

#include <sstream>

#include "game/ranking_password.h"
#include "rankd_support.h"

namespace zev::test {
namespace {

// Checks the limit on the form's size (413) and on the address's length (414). Each step has a new
// Browser, so it depends on neither the connection nor the cookies of the request refused before
// it.
TEST(ServerLimitsTest, OversizedRequestsAreRefused) {
  RankingSite site;
  ASSERT_TRUE(site.open(Backend::SQLITE));
  Browser browser(site.server->port());
  std::string password = makePassword(1, 1, 202, 0);
  // The password and token are genuine, which leaves the 20000-character name as the reason for
  // the refusal.
  httplib::Result form = browser.get("/hiscore_enter.shtml?" + password);
  ASSERT_TRUE(form);
  httplib::Result big = browser.post("/hiscore_enter.shtml", {{"password", password},
                                                              {"name", std::string(20000, 'x')},
                                                              {"token", formToken(form->body)}});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_NE(big->body.find("送信されたデータが大きすぎます。"), std::string::npos);

  Browser another(site.server->port());
  httplib::Result longUri = another.get("/hiscore.shtml?page=" + std::string(9000, '1'));
  ASSERT_TRUE(longUri);
  EXPECT_EQ(longUri->status, 414);

  Browser reader(site.server->port());
  httplib::Result table = reader.get("/hiscore.json");
  ASSERT_TRUE(table);
  // The refused entry was not stored, and the server still answers.
  EXPECT_NE(table->body.find("\"total\":0"), std::string::npos);
}

// Uses two servers: the first meets the request limit with page reads, the second has that limit
// off, so a 429 there comes from the entry limit.
TEST(ServerLimitsTest, RequestsAndEntriesPerAddressAreLimited) {
  RankingSite site;
  // Requests: a burst of 2 x 1 + 10 = 12, then one a second. Entries: 2 at once, then 2 a minute.
  ASSERT_TRUE(site.open(Backend::SQLITE, {"--request-rate", "1", "--entry-rate", "2"}));
  Browser browser(site.server->port());
  std::string token;
  int answered = 0, refused = 0, retryAfter = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    httplib::Result r = browser.get("/hiscore_enter.shtml?" + makePassword(1, 1, 202, 0));
    ASSERT_TRUE(r);
    if (r->status == 200) {
      ++answered;
      token = formToken(r->body);
    } else {
      EXPECT_EQ(r->status, 429);
      EXPECT_NE(r->body.find("アクセスが多すぎます"), std::string::npos);
      retryAfter = std::stoi(r->get_header_value("Retry-After"));
      ++refused;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(answered, 12);
  // The limit refills while the loop runs: 2.7 seconds allow 12 + 2 + 1 = 15 answers, the last 1
  // standing for the started second.
  EXPECT_LE(answered, 12 + static_cast<int>(seconds) + 1);
  // Holds as long as the 20 requests take less than about eight seconds, the time in which the
  // refill would cover the eight beyond the burst.
  EXPECT_GT(refused, 0);
  EXPECT_GE(retryAfter, 1);

  RankingSite entries;
  ASSERT_TRUE(entries.open(Backend::SQLITE, {"--request-rate", "0", "--entry-rate", "2"}));
  Browser player(entries.server->port());
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) {
    // Each entry has its own score, so none is refused as already there.
    httplib::Result r = enterRecord(player, makePassword(100 + i, 1, 202, 0), "Spammer");
    ASSERT_TRUE(r);
    statuses.push_back(r->status);
  }
  // At two a minute the next entry is due after about 30 seconds, far longer than these three
  // take.
  EXPECT_EQ(statuses, (std::vector<int>{201, 201, 429}));
  // Running out of entries does not stop the same address from reading.
  httplib::Result stillReads = player.get("/hiscore.shtml");
  ASSERT_TRUE(stillReads);
  EXPECT_EQ(stillReads->status, 200);
}

TEST(ServerLimitsTest, ForwardedAddressCountsOnlyBehindTheProxy) {
  // Uses up the burst of 12 under one forwarded address, then tells whether a 13th request under
  // `address` is refused. Every call has a fresh server, so no count carries over.
  auto refusedAfterBurst = [](const std::vector<std::string>& args, const char* address) {
    RankingSite site;
    EXPECT_TRUE(site.open(Backend::SQLITE, args));
    Browser browser(site.server->port());
    // The first address in the header is the same in all requests and only the last one varies, so
    // the cases below also show that the last one, which the proxy appends, is the one that
    // counts.
    for (int i = 0; i < 12; ++i) browser.get("/", {{"X-Forwarded-For", "198.51.100.1, 203.0.113.5"}});
    httplib::Result r = browser.get("/", {{"X-Forwarded-For", std::string("198.51.100.1, ") + address}});
    return r && r->status == 429;
  };
  // Through the proxy every client has its own limit.
  EXPECT_FALSE(refusedAfterBurst({"--request-rate", "1", "--trust-proxy"}, "203.0.113.6"));
  // The same last address again, which shows that the limit does apply behind the proxy.
  EXPECT_TRUE(refusedAfterBurst({"--request-rate", "1", "--trust-proxy"}, "203.0.113.5"));
  // Without one, a client cannot escape its limit by naming another address.
  EXPECT_TRUE(refusedAfterBurst({"--request-rate", "1"}, "203.0.113.6"));
}

// The password reaches the server in three ways: as the bare query, in the posted form and as a
// named query parameter.
TEST(ServerLimitsTest, LogsOneLinePerRequestWithoutPasswords) {
  RankingSite site;
  ASSERT_TRUE(site.open(Backend::SQLITE));
  std::string password = makePassword(777, 2, 205, 4);
  Browser browser(site.server->port());
  ASSERT_TRUE(browser.get("/"));
  ASSERT_TRUE(enterRecord(browser, password, "Logged"));
  ASSERT_TRUE(browser.get("/hiscore_enter.shtml?password=" + password));
  // An encoded line break must stay encoded in the log; decoded, it would split the entry into two
  // lines.
  ASSERT_TRUE(browser.get("/no/such%0Apage"));
  // Stopping first means that the log is complete when it is read.
  EXPECT_EQ(site.server->stop(), 0);

  std::istringstream log(site.server->log());
  std::string line;
  std::vector<std::string> requests;
  // time address method path status bytes milliseconds
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    std::string time, address, method, path, status, bytes, took, more;
    // Takes only lines of exactly seven fields, which passes over other output such as the start
    // message.
    if (!(fields >> time >> address >> method >> path >> status >> bytes >> took) || fields >> more) continue;
    // A time like yyyy-mm-ddThh:mm:ssZ has 20 characters. The length of `took` is tested before
    // the substr, whose start would wrap around for a text shorter than two characters.
    if (time.size() != 20 || time.back() != 'Z' || address != "127.0.0.1" || took.size() < 3 ||
        took.substr(took.size() - 2) != "ms")
      continue;
    requests.push_back(method + " " + path + " " + status);
  }
  // enterRecord accounts for two lines, the form and the post. The paths appear without their
  // queries, where the passwords were.
  EXPECT_EQ(requests, (std::vector<std::string>{"GET / 200", "GET /hiscore_enter.shtml 200",
                                                "POST /hiscore_enter.shtml 201", "GET /hiscore_enter.shtml 200",
                                                "GET /no/such%0Apage 404"}));
  // Searches the whole log, skipped lines included, for the first 9 of the 19 characters, so a
  // password cut short is found as well.
  EXPECT_EQ(site.server->log().find(password.substr(0, 9)), std::string::npos);
}

}  // namespace
}  // namespace zev::test
