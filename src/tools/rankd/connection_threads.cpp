#include "tools/rankd/connection_threads.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace zev::rankd {
namespace {

// A few threads stay for the next burst; the rest end after this long without work.
constexpr size_t THREADS_KEPT = 8;
constexpr auto IDLE_LIFETIME = std::chrono::seconds(30);

}  // namespace

ConnectionThreads::ConnectionThreads(size_t maxThreads) : max_(maxThreads > 0 ? maxThreads : 1) {}

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
  if (idle_ >= jobs_.size() || threads_ >= max_) {
    ready_.notify_one();
    return;
  }
  try {
    std::thread(&ConnectionThreads::work, this).detach();
    ++threads_;
  } catch (const std::system_error&) {
    // No thread to be had: the job waits for one of the others.
    ready_.notify_one();
  }
}

void ConnectionThreads::shutdown() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  ready_.notify_all();
  ended_.wait(lock, [this] { return threads_ == 0; });
}

void ConnectionThreads::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    bool woken = ready_.wait_for(lock, IDLE_LIFETIME, [this] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (jobs_.empty() && (stopping_ || (!woken && threads_ > THREADS_KEPT))) break;
    if (jobs_.empty()) continue;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  --threads_;
  ended_.notify_all();
}

}  // namespace zev::rankd
