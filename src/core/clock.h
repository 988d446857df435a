#pragma once
// Turns the high-resolution counter into a frame number: whole frame periods since the counter
// started. Nothing accumulates, so a late caller never falls behind by more than it missed.

#include <cstdint>

namespace zev {

class FrameClock {
 public:
  explicit FrameClock(double rate);
  virtual ~FrameClock() = default;

  // STATUS_FAILED for a rate or period not greater than 0 (nothing changes), else 0.
  int32_t setRate(double rate);
  int32_t setPeriod(double period);
  // The frame number's low 32 bits; 0 when the counter cannot be read.
  int32_t now() const;

  int64_t frequency() const { return frequency_; }
  double period() const { return period_; }

 private:
  int64_t frequency_ = 0;
  double period_ = 0.0;
};

}  // namespace zev
