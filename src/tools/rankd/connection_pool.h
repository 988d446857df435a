#pragma once
// Database connections shared by the server's threads: each operation borrows one for its
// length. At most `max` are open at once, however many threads the server runs (a database
// server allows only so many); a borrower waits while all are in use.

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zev::rankd {

// Connection needs `bool healthy() const`: a broken one is closed instead of lent again.
template <class Connection>
class ConnectionPool {
 public:
  using Factory = std::function<std::unique_ptr<Connection>(std::string& error)>;

  ConnectionPool(size_t max, Factory make) : max_(max > 0 ? max : 1), make_(std::move(make)) {}

  // nullptr with `error` when a new connection cannot be made.
  std::unique_ptr<Connection> acquire(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    returned_.wait(lock, [this] { return !idle_.empty() || open_ < max_; });
    if (!idle_.empty()) {
      std::unique_ptr<Connection> c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    ++open_;
    lock.unlock();
    std::unique_ptr<Connection> c = make_(error);
    if (!c) {
      lock.lock();
      --open_;
      returned_.notify_one();
    }
    return c;
  }

  void release(std::unique_ptr<Connection> c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (c->healthy()) {
      idle_.push_back(std::move(c));
    } else {
      --open_;
    }
    returned_.notify_one();
  }

 private:
  size_t max_;
  Factory make_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  size_t open_ = 0;
};

// One borrowed connection, given back when the operation ends.
template <class Connection>
class Borrowed {
 public:
  explicit Borrowed(ConnectionPool<Connection>& pool) : pool_(pool) {
    std::string error;
    connection_ = pool_.acquire(error);
    if (!connection_) std::fprintf(stderr, "zevrankd: no database connection: %s\n", error.c_str());
  }
  ~Borrowed() {
    if (connection_) pool_.release(std::move(connection_));
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;

  explicit operator bool() const { return connection_ != nullptr; }
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  ConnectionPool<Connection>& pool_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace zev::rankd
