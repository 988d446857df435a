/*
 * Holds a bucket of tokens per address, all in one map under one mutex. allow() first refills the
 * bucket for the time since its last use, then takes a token or tells how long to wait, and
 * giveBack() returns one. A new address starts with a full bucket, which is why a bucket that has
 * filled up again can be dropped.
 */
#include "tools/rankd/rate_limiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zev::rankd {

// A burst below 1 is raised to 1, or no bucket could ever hold the whole token a request takes.
RateLimiter::RateLimiter(double perSecond, double burst, size_t maxAddresses)
    : perSecond_(perSecond), burst_(std::max(burst, 1.0)), maxAddresses_(maxAddresses) {}

bool RateLimiter::allow(std::string_view address, Clock::time_point now, int& retryAfter) {
  if (!enabled()) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  auto at = buckets_.find(std::string(address));
  if (at == buckets_.end()) {
    if (buckets_.size() >= maxAddresses_) forgetQuietAddresses(now);
    at = buckets_.emplace(std::string(address), Bucket{burst_, now}).first;
  }
  Bucket& b = at->second;
  double elapsed = std::chrono::duration<double>(now - b.updated).count();
  // With burst 5 and 2 tokens a second, 0.5 tokens become 2.5 after one second and 5 after ten; a
  // time before the last update adds nothing.
  b.tokens = std::min(burst_, b.tokens + std::max(elapsed, 0.0) * perSecond_);
  b.updated = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // With 0.25 tokens at 0.5 a second, 0.75 / 0.5 = 1.5 is rounded up to 2 seconds.
  retryAfter = static_cast<int>(std::ceil((1 - b.tokens) / perSecond_));
  return false;
}

void RateLimiter::giveBack(std::string_view address) {
  if (!enabled()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto at = buckets_.find(std::string(address));
  if (at != buckets_.end()) at->second.tokens = std::min(burst_, at->second.tokens + 1);
}

// A bucket that has filled up again says nothing the limiter would not assume for a new address.
void RateLimiter::forgetQuietAddresses(Clock::time_point now) {
  double refill = burst_ / perSecond_;
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    if (std::chrono::duration<double>(now - it->second.updated).count() >= refill)
      it = buckets_.erase(it);
    else
      ++it;
  }
  // Still full: every address is busy. Start over rather than grow without bound.
  if (buckets_.size() >= maxAddresses_) buckets_.clear();
}

std::string clientKey(std::string_view address) {
  std::string text(address);
  uint8_t bytes[16];
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return text;
  static const uint8_t MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  char out[INET6_ADDRSTRLEN];
  // An IPv4 address mapped into IPv6 counts as its plain IPv4 text, so both spellings share one
  // bucket.
  if (std::memcmp(bytes, MAPPED, sizeof MAPPED) == 0) {
    inet_ntop(AF_INET, bytes + 12, out, sizeof out);
    return out;
  }
  std::memset(bytes + 8, 0, 8);
  inet_ntop(AF_INET6, bytes, out, sizeof out);
  return std::string(out) + "/64";
}

}  // namespace zev::rankd
