// What the server does before a request reaches the pages: size and rate limits, slow
// clients, the proxy's client address, the request log.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "game/ranking_password.h"
#include "rankd_support.h"
#include "raw_connection.h"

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

// Each of these is answered from its head alone and the connection closed, long before any of
// the server's deadlines (a minute here) could have done it.
TEST(ServerLimitsTest, RequestsAreJudgedByTheirHeadBeforeTheBody) {
  RankingSite site;
  ASSERT_TRUE(site.open(Backend::SQLITE, {"--head-time", "60", "--body-time", "60"}));
  auto fields = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "X-Field-" + std::to_string(i) + ": 1\r\n";
    return text;
  };
  struct Case {
    const char* what;
    std::string head;
    int status;
  } cases[] = {
      {"a negative length", "POST /hiscore_enter.shtml HTTP/1.1\r\nHost: a\r\nContent-Length: -5\r\n\r\n", 400},
      {"a length that is no number", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 1e3\r\n\r\n", 400},
      {"two lengths", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
      {"ten gigabytes of replay",
       "POST /hiscore_enter.shtml HTTP/1.1\r\nHost: a\r\nContent-Type: multipart/form-data; boundary=b\r\n"
       "Content-Length: 10000000000\r\n\r\n",
       413},
      {"a length past every number", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       413},
      {"a form past the small limit",
       "POST /hiscore_enter.shtml HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 20000\r\n\r\n",
       413},
      {"a body for a page", "GET /hiscore.json HTTP/1.1\r\nHost: a\r\nContent-Length: 20000\r\n\r\n", 413},
      {"a chunked body", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
      {"more than a hundred fields", "GET / HTTP/1.1\r\nHost: a\r\n" + fields(100) + "\r\n", 431},
      {"one field of 20 KB", "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n", 431},
      {"no host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"another version", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 505},
      {"another method", "DELETE / HTTP/1.1\r\nHost: a\r\n\r\n", 405},
      {"a folded field", "GET / HTTP/1.1\r\nHost: a\r\nX-A: 1\r\n 2\r\n\r\n", 400},
      {"an unknown expectation", "POST / HTTP/1.1\r\nHost: a\r\nExpect: 200-ok\r\nContent-Length: 5\r\n\r\n", 417},
      // The limits leave room for what a browser sends.
      {"a hundred fields", "GET / HTTP/1.1\r\nHost: a\r\n" + fields(99) + "\r\n", 200},
  };
  for (const Case& c : cases) {
    RawConnection connection;
    ASSERT_TRUE(connection.open(site.server->port()));
    ASSERT_TRUE(connection.send(c.head));
    const std::string answer = connection.readResponse(10);
    EXPECT_EQ(responseStatus(answer), c.status) << c.what << ": " << answer.substr(0, 200);
    if (c.status != 200) {
      EXPECT_TRUE(connection.closes(10)) << c.what;
    }
  }
}

// Connections waiting on slow clients hold no thread: with two worker threads and a crowd of
// slow heads from one address, another address is answered; that address gets no more than its
// limit of connections, counted from their first byte; the slow heads end at their deadline.
TEST(ServerLimitsTest, SlowClientsHoldNothingAndEndAtTheirDeadline) {
  RankingSite site;
  ASSERT_TRUE(site.open(Backend::SQLITE, {"--threads", "2", "--address-connections", "8", "--head-time", "2",
                                          "--body-time", "2", "--request-rate", "0"}));
  const int port = site.server->port();
  // Connections that have sent nothing are not counted.
  std::vector<std::unique_ptr<RawConnection>> quiet;
  for (int i = 0; i < 8; ++i) {
    quiet.push_back(std::make_unique<RawConnection>());
    ASSERT_TRUE(quiet.back()->open(port, "127.0.0.2"));
  }
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawConnection>());
    ASSERT_TRUE(slow.back()->open(port, "127.0.0.2"));
    ASSERT_TRUE(slow.back()->send("GET /hiscore.json HTTP/1.1\r\nHo"));
  }
  // A slow body waits in the same way.
  RawConnection body;
  ASSERT_TRUE(body.open(port, "127.0.0.3"));
  ASSERT_TRUE(body.send("POST /hiscore_enter.shtml HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nname="));
  for (int i = 0; i < 3; ++i) {
    Browser honest(port);
    httplib::Result r = honest.get("/hiscore.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  // Those past the limit were told at once (429); the others got 408 when their time was up.
  std::map<int, int> statuses;
  for (auto& c : slow) ++statuses[responseStatus(c->readResponse(10))];
  EXPECT_EQ(statuses, (std::map<int, int>{{408, 8}, {429, 32}}));
  EXPECT_EQ(responseStatus(body.readResponse(10)), 408);
  // Their places are free again once they are gone.
  for (auto& c : slow) c->close();
  int status = 0;
  for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
    RawConnection again;
    ASSERT_TRUE(again.open(port, "127.0.0.2"));
    ASSERT_TRUE(again.send("GET /hiscore.json HTTP/1.1\r\nHost: a\r\n\r\n"));
    status = responseStatus(again.readResponse(10));
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 200);
}

// What a command-line client sends with a file: the server says to go on, then takes the body.
TEST(ServerLimitsTest, AnExpectedBodyIsAskedFor) {
  RankingSite site;
  ASSERT_TRUE(site.open(Backend::SQLITE));
  RawConnection c;
  ASSERT_TRUE(c.open(site.server->port()));
  ASSERT_TRUE(c.send("POST /hiscore_enter.shtml HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 11\r\n\r\n"));
  EXPECT_EQ(responseStatus(c.readResponse(10)), 100);
  ASSERT_TRUE(c.send("password=x&"));
  EXPECT_EQ(responseStatus(c.readResponse(10)), 400);  // no password, but read and answered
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

// A player who mistyped the password or sent an old form is not locked out of the entry that
// follows: refused entries have a budget of their own, more generous, and use nothing of the
// entries'.
TEST(ServerLimitsTest, RefusedEntriesUseABudgetOfTheirOwn) {
  auto refusedEntry = [](Browser& browser, const std::string& token) {
    return browser.post("/hiscore_enter.shtml", {{"password", "AAAA-AAAA-AAAA-AAAA"}, {"name", "Typo"}, {"token", token}});
  };
  auto expiredForm = [](Browser& browser, const std::string&) {
    return browser.post("/hiscore_enter.shtml",
                        {{"password", makePassword(5, 1, 202, 0)}, {"name", "Late"}, {"token", "old"}});
  };
  RankingSite site;
  // The default budgets: six entries a minute and thirty refusals.
  ASSERT_TRUE(site.open(Backend::SQLITE, {"--request-rate", "0", "--entry-rate", "6"}));
  Browser player(site.server->port());
  const std::string token = formTokenOf(player);
  for (int i = 0; i < 6; ++i) {
    httplib::Result typo = refusedEntry(player, token);
    httplib::Result late = expiredForm(player, token);
    ASSERT_TRUE(typo && late);
    EXPECT_EQ(typo->status, 400);
    EXPECT_EQ(late->status, 403);
  }
  httplib::Result entered = enterRecord(player, makePassword(6000, 2, 203, 1), "Honest");
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->status, 201);

  // Each budget on its own: three refusals, two entries. An entry holds a place in both until
  // its answer says which it used.
  const std::vector<std::string> tight = {"--request-rate", "0", "--entry-rate", "2", "--refusal-rate", "3"};
  RankingSite typos;
  ASSERT_TRUE(typos.open(Backend::SQLITE, tight));
  Browser mistyping(typos.server->port());
  const std::string form = formTokenOf(mistyping);
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(refusedEntry(mistyping, form)->status);
  statuses.push_back(enterRecord(mistyping, makePassword(99, 1, 202, 0), "Then")->status);
  EXPECT_EQ(statuses, (std::vector<int>{400, 400, 400, 429, 429}));
  RankingSite entries;
  ASSERT_TRUE(entries.open(Backend::SQLITE, tight));
  Browser fast(entries.server->port());
  statuses.clear();
  for (int i = 0; i < 3; ++i) statuses.push_back(enterRecord(fast, makePassword(100 + i, 1, 202, 0), "Fast")->status);
  EXPECT_EQ(statuses, (std::vector<int>{201, 201, 429}));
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
