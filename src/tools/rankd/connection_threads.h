#pragma once
// Threads for the server's connections, started as connections come and ended once they have
// been idle a while. The HTTP library serves a connection on one thread for as long as it is
// kept alive, so with a fixed pool smaller than the number of open connections the others wait
// until one closes, even while every thread sits idle on a quiet connection.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace zev::rankd {

class ConnectionThreads : public httplib::TaskQueue {
 public:
  // At most maxThreads at once; beyond that, connections wait in turn.
  explicit ConnectionThreads(size_t maxThreads);
  ~ConnectionThreads() override;

  void enqueue(std::function<void()> job) override;
  // Runs what is queued, then waits for every thread to end.
  void shutdown() override;

 private:
  void work();

  size_t max_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace zev::rankd
