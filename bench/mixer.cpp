// Mixing speed: N playing buffers mixed into the 44100 Hz stereo stream, timed in turns with a
// plain reference that only sums N prepared 16-bit stereo streams with saturation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "paired.h"
#include "platform/common/mixer.h"

namespace {

using namespace zev::platform;

constexpr uint32_t CHUNK = 1024;

void fill(SoundBuffer& b) {
  for (std::size_t i = 0; i < b.data.size(); ++i) b.data[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
}

// The least any mixer must do: voices streams already at the output format, summed with
// saturation. Compiled for the baseline processor and for AVX2, with the same run-time choice as
// the mixer's, so that the compiler's loops have the same registers as the mixer.
#define ZEV_REFERENCE_SUM_BODY                                                                      \
  std::fill(sums.begin(), sums.end(), 0);                                                           \
  for (const auto& s : streams) {                                                                   \
    const int16_t* __restrict in = s.data() + at;                                                   \
    int32_t* __restrict sum = sums.data();                                                          \
    for (uint32_t i = 0; i < CHUNK * 2; ++i) sum[i] += in[i];                                       \
  }                                                                                                 \
  for (uint32_t i = 0; i < CHUNK * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(sums[i], -32768, 32767));

void referenceSumBaseline(const std::vector<std::vector<int16_t>>& streams, std::vector<int32_t>& sums,
                          std::size_t at, int16_t* out) {
  ZEV_REFERENCE_SUM_BODY
}
#if defined(__x86_64__)
__attribute__((target("avx2"))) void referenceSumAvx2(const std::vector<std::vector<int16_t>>& streams,
                                                      std::vector<int32_t>& sums, std::size_t at, int16_t* out) {
  ZEV_REFERENCE_SUM_BODY
}
#endif
#undef ZEV_REFERENCE_SUM_BODY

struct ReferenceSum {
  std::vector<std::vector<int16_t>> streams;
  std::vector<int32_t> sums = std::vector<int32_t>(CHUNK * 2);
  std::size_t at = 0;
  explicit ReferenceSum(int voices) : streams(voices, std::vector<int16_t>(44100 * 2)) {
    for (auto& s : streams)
      for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 2654435761u >> 16);
  }
  void mix(int16_t* out) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
      referenceSumAvx2(streams, sums, at, out);
    else
#endif
      referenceSumBaseline(streams, sums, at, out);
    at = (at + CHUNK * 2) % (44100 * 2 - CHUNK * 2);
  }
};

// range(0): voices; range(1): bits; range(2): 1 to resample (22050 Hz buffers), 0 for 44100 Hz.
// "vs_plain_sum": the mixer's time over the reference's for the same number of voices.
void BM_Mixer(benchmark::State& state) {
  const auto voices = static_cast<int>(state.range(0));
  const auto bits = static_cast<uint16_t>(state.range(1));
  const uint32_t rate = state.range(2) ? 22050 : 44100;
  Mixer mixer;
  for (int v = 0; v < voices; ++v) {
    SoundBuffer* b = nullptr;
    mixerCreateBuffer(mixer, nullptr, {1, bits, rate}, rate * bits / 8, &b);
    fill(*b);
    mixerPlay(*b, true);
  }
  ReferenceSum reference(voices);
  std::vector<int16_t> out(CHUNK * 2);
  zev::bench::timeAgainst(
      state, "vs_plain_sum", 1,
      [&] {
        mixerMix(mixer, out.data(), CHUNK);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        reference.mix(out.data());
        benchmark::DoNotOptimize(out.data());
      });
}

}  // namespace

BENCHMARK(BM_Mixer)->ArgsProduct({{1, 8, 32}, {8, 16}, {0, 1}});
