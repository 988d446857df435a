// Entries and the server's end: a SIGTERM finishes what it has accepted, and a SIGKILL loses no
// entry the server had confirmed. ZEV_RANKD_KILL_ROUNDS sets the number of kills (make
// rank-kill runs many).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "game/ranking_password.h"
#include "rankd_support.h"

namespace zev::test {
namespace {

// Six client threads stream uniquely named entries at a running ranking server while the test ends
// it, by SIGTERM or by SIGKILL, and a shared Outcome records what each client was told. The tests
// wait for a number of confirmations, end the server, join the clients and only then restart it
// and read the table back. Comparing the stored names with the Outcome's two sets shows whether a
// confirmed entry was lost or one was stored twice.
constexpr int CLIENTS = 6;

struct Outcome {
  std::mutex mutex;
  std::set<std::string> confirmed;   // answered 201
  std::set<std::string> unanswered;  // sent, but the server went away first
  // Atomic so that waitForConfirmed can poll it without taking the mutex.
  std::atomic<int> confirmedCount{0};
};

// Every client sends entries of its own until its connection fails.
std::vector<std::thread> streamEntries(int port, int round, Outcome& outcome) {
  std::vector<std::thread> clients;
  for (int c = 0; c < CLIENTS; ++c) {
    // The threads hold outcome by reference, so it must outlive them, and the caller must join
    // them: destroying a joinable std::thread terminates the process.
    clients.emplace_back([port, round, c, &outcome] {
      Browser browser(port);
      std::string token = formTokenOf(browser);
      if (token.empty()) return;
      for (int k = 0; k < 20000; ++k) {
        std::string name = std::to_string(round);
        name.insert(0, 1, 'r').append("c").append(std::to_string(c)).append("n").append(std::to_string(k));
        // Separate score ranges keep the passwords distinct: k stays below 20000 and c below 6, so
        // a round never reaches the next one's 200000. Round 1, client 2, k 3 gives 240004 and the
        // name r1c2n3.
        uint32_t score = 1 + static_cast<uint32_t>(round) * 200000 + static_cast<uint32_t>(c) * 20000 + k;
        std::string password = makePassword(score, 1, static_cast<uint8_t>(202 + c), k % 10);
        httplib::Result r =
            browser.post("/hiscore_enter.shtml", {{"password", password}, {"name", name}, {"token", token}});
        std::lock_guard<std::mutex> lock(outcome.mutex);
        if (!r) {
          // Without an answer the client cannot know whether the entry was stored, so the final
          // comparison accepts either.
          outcome.unanswered.insert(name);
          return;
        }
        if (r->status != 201) {
          ADD_FAILURE() << name << ": " << r->status;
          return;
        }
        outcome.confirmed.insert(name);
        ++outcome.confirmedCount;
      }
    });
  }
  return clients;
}

// A multiset keeps a name that was stored twice. Paging ends at the first page with fewer than 200
// rows, so 400 entries take three requests, the last one empty.
std::multiset<std::string> storedNames(int port) {
  std::multiset<std::string> names;
  Browser browser(port);
  for (int page = 1;; ++page) {
    httplib::Result r = browser.get("/hiscore.json?list=password&per_page=200&page=" + std::to_string(page));
    if (!r || r->status != 200) {
      ADD_FAILURE() << "cannot read the table";
      return names;
    }
    nlohmann::json data = nlohmann::json::parse(r->body);
    for (const auto& row : data["rows"]) names.insert(row["name"].get<std::string>());
    if (data["rows"].size() < 200) return names;
  }
}

void waitForConfirmed(const Outcome& outcome, int count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (outcome.confirmedCount < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// confirmed ⊆ stored ⊆ confirmed ∪ unanswered, and nothing twice.
void expectNothingLostOrDoubled(const Outcome& outcome, const std::multiset<std::string>& stored) {
  std::set<std::string> unique(stored.begin(), stored.end());
  EXPECT_EQ(unique.size(), stored.size()) << "an entry is stored twice";
  int lost = 0, unknown = 0;
  for (const auto& name : outcome.confirmed) lost += unique.count(name) == 0;
  for (const auto& name : unique) unknown += !outcome.confirmed.count(name) && !outcome.unanswered.count(name);
  EXPECT_EQ(lost, 0) << "confirmed entries missing after the restart";
  EXPECT_EQ(unknown, 0) << "rows that no client sent";
}

class ShutdownTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!site.open(GetParam(), {"--threads", "8"}) && !IsSkipped()) FAIL() << "no ranking server";
  }
  RankingSite site;
};

TEST_P(ShutdownTest, SigtermFinishesTheEntriesItAccepted) {
  Outcome outcome;
  std::vector<std::thread> clients = streamEntries(site.server->port(), 0, outcome);
  waitForConfirmed(outcome, 50);
  auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(site.server->stop(), 0);
  // Not a speed figure: a server that waits for idle connections to time out has not stopped.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(8));
  for (auto& t : clients) t.join();
  EXPECT_NE(site.server->log().find("zevrankd: stopped"), std::string::npos);

  ASSERT_TRUE(site.restart({"--threads", "8"}));
  expectNothingLostOrDoubled(outcome, storedNames(site.server->port()));
  EXPECT_GE(outcome.confirmed.size(), 50u);
}

TEST_P(ShutdownTest, SigkillLosesNoConfirmedEntry) {
  int rounds = 2;
  // At least one round runs, also for text that atoi reads as 0.
  if (const char* text = std::getenv("ZEV_RANKD_KILL_ROUNDS")) rounds = std::max(1, std::atoi(text));
  std::mt19937 random(12345);
  Outcome outcome;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::thread> clients = streamEntries(site.server->port(), round, outcome);
    // The target lies 20 to 79 above the count at this moment, so the kills fall at varied points
    // of the stream; the fixed seed repeats the same offsets.
    waitForConfirmed(outcome, outcome.confirmedCount + 20 + static_cast<int>(random() % 60));
    site.server->kill();
    // Joined before the assertion below, which may leave the test and destroy the vector.
    for (auto& t : clients) t.join();
    ASSERT_TRUE(site.restart({"--threads", "8"}));
  }
  // Checked once over all rounds, so entries of the first round must also survive the later kills.
  expectNothingLostOrDoubled(outcome, storedNames(site.server->port()));
  EXPECT_GE(outcome.confirmed.size(), 40u * rounds);
}

INSTANTIATE_TEST_SUITE_P(Backends, ShutdownTest, ::testing::Values(Backend::SQLITE, Backend::POSTGRES),
                         backendTestName);

}  // namespace
}  // namespace zev::test
