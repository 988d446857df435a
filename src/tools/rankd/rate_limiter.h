#pragma once
// Requests per client address, as token buckets: each address may send `burst` requests at
// once and then `perSecond` on average. IPv6 addresses count by their /64 network, the part a
// single customer usually holds. The table forgets addresses that have been quiet for a while,
// so that it stays small however many addresses come by.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zev::rankd {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // perSecond 0 turns the limit off.
  RateLimiter(double perSecond, double burst, size_t maxAddresses = 100000);

  // True when the request may go ahead; otherwise `retryAfter` is the seconds until it may.
  bool allow(std::string_view address, Clock::time_point now, int& retryAfter);
  // Returns what allow() took, for a request that turned out not to count here.
  void giveBack(std::string_view address);

  bool enabled() const { return perSecond_ > 0; }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };

  void forgetQuietAddresses(Clock::time_point now);

  double perSecond_;
  double burst_;
  size_t maxAddresses_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// The part of an address that the limits count: the address itself for IPv4, the first four
// groups for IPv6.
std::string clientKey(std::string_view address);

}  // namespace zev::rankd
