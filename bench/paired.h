#pragma once
// Two workloads timed in turns inside one benchmark loop, so that both meet the same machine
// (clock speed, caches, other load) and the ratio comes from the benchmark itself: the counter
// named by `ratio` is the first one's time over the second's. A batch of calls between clock reads
// keeps the clock's own cost out of short workloads.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace zev::bench {

template <typename Ours, typename Reference>
void timeAgainst(benchmark::State& state, const std::string& ratio, int batch, Ours&& ours,
                 Reference&& reference) {
  using Clock = std::chrono::steady_clock;
  Clock::duration oursTime{}, referenceTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i) ours();
    const auto t1 = Clock::now();
    for (int i = 0; i < batch; ++i) reference();
    const auto t2 = Clock::now();
    oursTime += t1 - t0;
    referenceTime += t2 - t1;
  }
  const double calls = static_cast<double>(state.iterations()) * batch;
  const double a = std::chrono::duration<double>(oursTime).count();
  const double b = std::chrono::duration<double>(referenceTime).count();
  state.counters[ratio] = b > 0 ? a / b : 0;
  state.counters["ns"] = calls > 0 ? a * 1e9 / calls : 0;
  state.counters["reference_ns"] = calls > 0 ? b * 1e9 / calls : 0;
}

}  // namespace zev::bench
