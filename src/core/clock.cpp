/*
 * Divides the counter by a period in counts: at 10,000,000 counts a second and rate 50 the period
 * is 200,000, so counter 1,100,000 is frame 5.
 */
#include "core/clock.h"

#include "common/status.h"
#include "platform/system.h"

namespace zev {

FrameClock::FrameClock(double rate) {
  int64_t counts = 0;
  if (platform::performanceFrequency(counts)) {
    frequency_ = counts;
    setRate(rate);
  } else {
    // The period stays 0, so now() gives 0; waitForFrame knows this frequency and paces by
    // milliseconds.
    frequency_ = 2147483647;
  }
}

int32_t FrameClock::setRate(double rate) {
  if (!(rate > 0.0)) return STATUS_FAILED;
  period_ = static_cast<double>(frequency_) / rate;
  return 0;
}

int32_t FrameClock::setPeriod(double period) {
  if (!(period > 0.0)) return STATUS_FAILED;
  period_ = period;
  return 0;
}

int32_t FrameClock::now() const {
  int64_t counter = 0;
  if (!platform::performanceCounter(counter) || !(period_ > 0.0)) return 0;
  auto frame = static_cast<int64_t>(static_cast<double>(counter) / period_);
  return static_cast<int32_t>(static_cast<uint32_t>(frame));
}

}  // namespace zev
