/*
 * Runs threads that claim proofs from the store, play each replay through the verifier and store
 * the answer. A claim is held on a lease that the running job renews, and an idle worker sleeps
 * until wake, stop or a timeout. The mutex guards stop_ and wakes_; start fills threads_ and stop
 * empties it without that lock, so the two must not run at the same time.
 */
#include "tools/rankd/proof_workers.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "common/status.h"
#include "tools/rankd/entry_checks.h"
#include "tools/rankd/proof_rules.h"

namespace zev::rankd {
namespace {

constexpr auto RETRY_AFTER_FAILURE = std::chrono::seconds(2);

int64_t milliseconds(double seconds) { return static_cast<int64_t>(seconds * 1000); }

}  // namespace

ProofWorkers::ProofWorkers(RankingStore& store, WorkerOptions options) : store_(store), options_(std::move(options)) {
  char host[256] = "";
  ::gethostname(host, sizeof host - 1);
  // Host and process id, with the thread's index added in work, tell the claims of several servers
  // on one store apart.
  name_ = std::string(host) + ":" + std::to_string(::getpid());
}

ProofWorkers::~ProofWorkers() { stop(); }

void ProofWorkers::start() {
  for (int i = 0; i < options_.workers; ++i) threads_.emplace_back([this, i] { work(i); });
}

void ProofWorkers::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++wakes_;
  woken_.notify_one();
}

void ProofWorkers::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    woken_.notify_all();
  }
  // Joined without the lock, since a worker takes the same mutex in stopping() and would deadlock.
  // A second call, as from the destructor, finds no threads left.
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

bool ProofWorkers::stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

void ProofWorkers::work(int index) {
  const std::string worker = name_ + "/" + std::to_string(index);
  const int64_t lease = milliseconds(options_.leaseSeconds);
  uint64_t seen = 0;
  while (!stopping()) {
    Proof proof;
    std::vector<uint8_t> replay;
    bool claimed = false;
    const bool failed = store_.claimProof(worker, lease, claimed, proof, replay) != STATUS_OK;
    if (!claimed) {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto pause = failed ? std::chrono::duration_cast<std::chrono::milliseconds>(RETRY_AFTER_FAILURE)
                                : std::chrono::milliseconds(milliseconds(options_.idleSeconds));
      // Comparing with seen catches a wake that came between the empty claim and this wait, which
      // the notification alone would lose.
      woken_.wait_for(lock, pause, [&] { return stop_ || wakes_ != seen; });
      seen = wakes_;
      continue;
    }
    CheckedPassword password;
    const PasswordVerdict verdict = checkPassword(proof.entry.password, password);
    ProofAnswer answer;
    if (verdict != PasswordVerdict::OK) {
      answer.reason = reason::VERIFIER_FAILED;  // a stored password no longer decodes: never proven
    } else {
      // Renewed every third of the lease; a lease lost to another worker ends this run.
      auto renewed = std::chrono::steady_clock::now();
      bool held = true;
      const VerifierRun run = runVerifier(options_.verifier, replay, [&] {
        if (stopping()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - renewed >= std::chrono::milliseconds(lease / 3)) {
          renewed = now;
          // Only a loss the store confirms stops the run; a failed renewal lets it go on and is
          // tried again after another third of the lease.
          if (store_.renewProof(proof, lease, held) == STATUS_OK && !held) return false;
        }
        return true;
      });
      // No answer is stored for a stopped run, so the proof is not refused for it.
      if (run.end == VerifierRun::End::STOPPED) continue;
      if (!run.problem.empty()) std::fprintf(stderr, "zevrankd: proof %lld: %s\n", static_cast<long long>(proof.id), run.problem.c_str());
      answer = judgeProof(password, run);
      std::fprintf(stderr, "zevrankd: proof %lld %s%s, %lld frames, %.2fs CPU, %.2fs\n", static_cast<long long>(proof.id),
                   answer.proven ? "proven" : "refused: ", answer.reason.c_str(), static_cast<long long>(answer.frames),
                   run.cpuSeconds, run.wallSeconds);
    }
    bool held = false;
    if (store_.finishProof(proof, answer, held) != STATUS_OK)
      std::fprintf(stderr, "zevrankd: proof %lld: the answer could not be stored; it is verified again\n",
                   static_cast<long long>(proof.id));
  }
}

}  // namespace zev::rankd
