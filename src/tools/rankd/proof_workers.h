#pragma once
// The workers that verify proofs: each takes the oldest waiting proof from the store under a
// lease, runs the verifier on its replay in a process of its own, renews the lease while it runs
// and stores the answer under that lease. Any server on the same database may take any proof; a
// server killed in the middle loses its lease, and another server takes the proof again when it
// runs out.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/rankd/ranking_store.h"
#include "tools/rankd/verifier_process.h"

namespace zev::rankd {

struct WorkerOptions {
  int workers = 1;
  double leaseSeconds = 30;
  double idleSeconds = 0.25;  // how often an idle worker looks for a proof another server queued
  VerifierSettings verifier;
};

class ProofWorkers {
 public:
  ProofWorkers(RankingStore& store, WorkerOptions options);
  ~ProofWorkers();
  ProofWorkers(const ProofWorkers&) = delete;
  ProofWorkers& operator=(const ProofWorkers&) = delete;

  void start();
  // A proof was queued here: an idle worker looks at once.
  void wake();
  // Stops taking proofs and kills the verifiers under way; their proofs go back to the queue
  // when their leases run out.
  void stop();

 private:
  void work(int index);
  bool stopping() const;

  RankingStore& store_;
  WorkerOptions options_;
  std::string name_;  // this server, in the proofs it holds
  mutable std::mutex mutex_;
  std::condition_variable woken_;
  bool stop_ = false;
  uint64_t wakes_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace zev::rankd
