// The queue of proofs in either database: leases that run out go to the next worker, a worker
// whose lease was taken stores nothing, a proof given up after its workers died, replays kept in
// the database or a folder, and what counts as the same replay or the same game.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "rankd_support.h"
#include "tools/rankd/ranking_store.h"
#include "tools/rankd/replay_files.h"

namespace zev::test {
namespace {

using rankd::Proof;
using rankd::ProofAnswer;
using rankd::ProofState;
using rankd::SubmitOutcome;

// One test parameter. The list at the end of the file crosses both databases with both places for
// the replay bytes, so each test below runs four times.
struct Setup {
  Backend backend;
  bool folder;  // replays in a folder, not in the database
};

class ProofQueueTest : public ::testing::TestWithParam<Setup> {
 protected:
  // Gives each test a database of its own, a new SQLite file or a freshly created PostgreSQL
  // database, so totals and waiting counts can be checked as exact numbers.
  void SetUp() override {
    std::string url = "sqlite:" + dir.file("ranking.sqlite");
    if (GetParam().backend == Backend::POSTGRES) {
      std::string reason;
      PostgresCluster* cluster = PostgresCluster::shared(reason);
      // A machine without the PostgreSQL programs skips. Where they are installed but the cluster
      // would not start, the next line fails the test instead, so a broken setup does not pass as
      // a skip.
      if (!cluster && postgresBinDir().empty()) GTEST_SKIP() << reason;
      ASSERT_TRUE(cluster) << reason;
      url = cluster->newDatabase();
    }
    rankd::StoreOptions options;
    if (GetParam().folder) {
      options.replayFolder = dir.file("replays");
      std::filesystem::create_directories(options.replayFolder);
    }
    std::string error;
    ASSERT_EQ(rankd::openRankingStore(url, store, error, options), 0) << error;
  }

  // Only the password and the replay's hash differ between two proofs made here. Score, level,
  // character and even the submission time are the same, so a clash or an order seen in a test
  // cannot come from those.
  Proof proofOf(const std::string& password, const std::vector<uint8_t>& replay) {
    Proof p;
    p.entry.password = password;
    p.entry.name = "n";
    p.entry.score = 100;
    p.entry.level = 2;
    p.entry.character = 203;
    p.replaySha256 = rankd::replaySha256(replay);
    p.submittedAt = 1'700'000'000;
    return p;
  }

  // Takes the proof by reference because the store fills it in: the tests read its key and id
  // afterwards, and proofOf sets neither.
  SubmitOutcome submit(Proof& p, const std::vector<uint8_t>& replay) {
    SubmitOutcome outcome{};
    EXPECT_EQ(store->submitProof(p, replay, outcome), 0);
    return outcome;
  }

  // False means that the store answered without error but had nothing to hand out. An error of the
  // store is reported as a test failure of its own.
  bool claim(const char* worker, int64_t leaseMs, Proof& out, std::vector<uint8_t>* bytes = nullptr) {
    bool claimed = false;
    std::vector<uint8_t> replay;
    EXPECT_EQ(store->claimProof(worker, leaseMs, claimed, out, replay), 0);
    if (bytes) *bytes = replay;
    return claimed;
  }

  // The game hash stands for the game that was played, so two answers given the same string count
  // as two replays of one game.
  static ProofAnswer proven(const std::string& game) {
    ProofAnswer a;
    a.proven = true;
    a.gameHash = game;
    a.frames = 1234;
    a.at = 1'700'000'100;
    return a;
  }

  // Members are destroyed in reverse order, so the store closes its database before the folder
  // object that holds the file goes.
  TempDir dir;
  std::unique_ptr<rankd::RankingStore> store;
};

TEST_P(ProofQueueTest, ALeaseThatRunsOutGoesToTheNextWorker) {
  const std::vector<uint8_t> replay = {'Z', 'R', 'P', 'L', 1, 2, 3};
  Proof sent = proofOf("AAAA-AAAA-AAAA-AAAA", replay);
  ASSERT_EQ(submit(sent, replay), SubmitOutcome::QUEUED);
  Proof a, b, none;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(claim("a", 200, a, &bytes));
  EXPECT_EQ(bytes, replay);
  EXPECT_EQ(a.key, sent.key);
  EXPECT_FALSE(claim("b", 200, none));  // held
  // 300 ms outlasts the 200 ms lease of the first worker. The second worker then takes 10 seconds,
  // so its own lease cannot run out during the rest of the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(claim("b", 10'000, b));
  EXPECT_EQ(b.id, a.id);
  // Attempts count claims, not answers: the first worker's claim was one, this is the second.
  EXPECT_EQ(b.attempts, 2);
  // The first worker has lost its lease: neither its renewal nor its answer counts.
  bool held = true;
  ASSERT_EQ(store->renewProof(a, 1000, held), 0);
  EXPECT_FALSE(held);
  ASSERT_EQ(store->finishProof(a, proven("1111111111111111"), held), 0);
  EXPECT_FALSE(held);
  // The answer refused just before left the proof open, so the same answer counts when the holder
  // gives it. finishProof also updates the proof passed in: its state and entry id are read from
  // it next.
  ASSERT_EQ(store->finishProof(b, proven("1111111111111111"), held), 0);
  EXPECT_TRUE(held);
  EXPECT_EQ(b.state, ProofState::PROVEN);
  bool found = false;
  std::vector<uint8_t> kept;
  ASSERT_EQ(store->readReplay(b.entry.id, found, kept), 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(kept, replay);
  rankd::RankingEntry entry;
  ASSERT_EQ(store->findEntry(sent.entry.password, found, entry), 0);
  ASSERT_TRUE(found);
  EXPECT_TRUE(entry.proven);
  EXPECT_FALSE(claim("c", 1000, none));
}

TEST_P(ProofQueueTest, WorkersThatKeepDyingGiveTheProofUp) {
  const std::vector<uint8_t> replay = {'Z', 'R', 'P', 'L', 9};
  Proof sent = proofOf("BBBB-BBBB-BBBB-BBBB", replay);
  ASSERT_EQ(submit(sent, replay), SubmitOutcome::QUEUED);
  Proof p;
  for (int i = 0; i < rankd::PROOF_ATTEMPTS; ++i) {
    // Each turn claims for 50 ms, waits 80 ms and neither renews nor answers, which is how a dead
    // worker looks to the store. The lease has therefore run out whenever the next turn claims.
    ASSERT_TRUE(claim("dies", 50, p)) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  // The lease has run out again but no attempt is left, so nothing is handed out, and the lookup
  // after this finds the proof refused.
  EXPECT_FALSE(claim("next", 1000, p));
  bool found = false;
  ASSERT_EQ(store->findProof(sent.key, found, p), 0);
  EXPECT_EQ(p.state, ProofState::REFUSED);
  EXPECT_EQ(p.reason, rankd::REASON_ATTEMPTS);
  // Its replay is not kept, and the same replay may be sent again.
  if (GetParam().folder) {
    EXPECT_FALSE(std::filesystem::exists(dir.file("replays/" + sent.key + ".zrp")));
  }
  // Password and bytes are both those of the refused proof, so being queued shows that a refusal
  // blocks neither of them.
  Proof again = proofOf("BBBB-BBBB-BBBB-BBBB", replay);
  EXPECT_EQ(submit(again, replay), SubmitOutcome::QUEUED);
}

TEST_P(ProofQueueTest, OneOpenProofPerReplayAndPasswordAndOneEntryPerGame) {
  const std::vector<uint8_t> first = {1}, second = {2}, third = {3};
  Proof a = proofOf("CCCC-CCCC-CCCC-CCCC", first);
  ASSERT_EQ(submit(a, first), SubmitOutcome::QUEUED);
  Proof sameBytes = proofOf("DDDD-DDDD-DDDD-DDDD", first);
  EXPECT_EQ(submit(sameBytes, first), SubmitOutcome::SAME_REPLAY);
  Proof samePassword = proofOf("CCCC-CCCC-CCCC-CCCC", second);
  EXPECT_EQ(submit(samePassword, second), SubmitOutcome::SAME_PASSWORD);
  // This password was turned away above together with the replay it came with. It is free here, so
  // a submission that is not queued does not reserve its password.
  Proof b = proofOf("DDDD-DDDD-DDDD-DDDD", third);
  ASSERT_EQ(submit(b, third), SubmitOutcome::QUEUED);

  Proof claimedA, claimedB;
  ASSERT_TRUE(claim("w", 10'000, claimedA));
  ASSERT_TRUE(claim("w", 10'000, claimedB));
  EXPECT_EQ(claimedA.id, a.id);  // the oldest first
  bool held = false;
  ASSERT_EQ(store->finishProof(claimedA, proven("2222222222222222"), held), 0);
  EXPECT_EQ(claimedA.state, ProofState::PROVEN);
  // Another replay of the same game proves nothing more.
  ASSERT_EQ(store->finishProof(claimedB, proven("2222222222222222"), held), 0);
  // The call succeeds and the answer said proven, yet the proof ends refused, because the game
  // hash already belongs to the entry made from the first proof.
  EXPECT_EQ(claimedB.state, ProofState::REFUSED);
  EXPECT_EQ(claimedB.reason, rankd::REASON_SAME_GAME);
  // A proven password stays taken.
  Proof later = proofOf("CCCC-CCCC-CCCC-CCCC", {7});
  // The bytes are new, so only the password can clash, although the proof that used it is
  // finished.
  EXPECT_EQ(submit(later, {7}), SubmitOutcome::SAME_PASSWORD);
  rankd::RankingPage page;
  rankd::RankingFilter filter;
  filter.list = rankd::EntryList::PROVEN;
  ASSERT_EQ(store->listEntries(filter, 0, 10, page), 0);
  EXPECT_EQ(page.total, 1);
}

TEST_P(ProofQueueTest, AQueuedProofKnowsHowManyWaitBeforeIt) {
  std::vector<Proof> sent;
  for (uint8_t i = 0; i < 3; ++i) {
    // Gives passwords ending in A, B and C with the one-byte replays 0, 1 and 2, so no submission
    // clashes with another.
    sent.push_back(proofOf("EEEE-EEEE-EEEE-EEE" + std::string(1, static_cast<char>('A' + i)), {i}));
    ASSERT_EQ(submit(sent.back(), {i}), SubmitOutcome::QUEUED);
  }
  Proof p;
  bool found = false;
  ASSERT_EQ(store->findProof(sent[2].key, found, p), 0);
  EXPECT_EQ(p.waitingBefore, 2);
  ASSERT_TRUE(claim("w", 10'000, p));
  ASSERT_EQ(store->findProof(sent[2].key, found, p), 0);
  // A claimed proof is being verified and no longer waits, so the count falls from 2 to 1 before
  // any answer is given.
  EXPECT_EQ(p.waitingBefore, 1);
  ASSERT_EQ(store->findProof(sent[0].key, found, p), 0);
  EXPECT_EQ(p.state, ProofState::VERIFYING);
  ASSERT_EQ(store->findProof("0123456789abcdef0123456789abcdef", found, p), 0);
  EXPECT_FALSE(found);
}

INSTANTIATE_TEST_SUITE_P(Setups, ProofQueueTest,
                         ::testing::Values(Setup{Backend::SQLITE, false}, Setup{Backend::SQLITE, true},
                                           Setup{Backend::POSTGRES, false}, Setup{Backend::POSTGRES, true}),
                         [](const auto& p) {
                           // Makes names such as SQLiteFolder. GoogleTest accepts only letters,
                           // digits and underscores here, and the names must differ from each
                           // other.
                           return backendName(p.param.backend) + (p.param.folder ? "Folder" : "Database");
                         });

}  // namespace
}  // namespace zev::test
