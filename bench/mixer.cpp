// Mixing speed: N playing buffers mixed into the 44100 Hz stereo stream, against a plain
// reference that only sums N prepared 16-bit stereo streams with saturation (the least any mixer
// must do) in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/common/mixer.h"

namespace {

using namespace zev::platform;

constexpr uint32_t CHUNK = 1024;

void fill(SoundBuffer& b) {
  for (std::size_t i = 0; i < b.data.size(); ++i) b.data[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
}

// range(0): voices; range(1): bits; range(2): 1 to resample (22050 Hz buffers), 0 for 44100 Hz.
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
  std::vector<int16_t> out(CHUNK * 2);
  for (auto _ : state) {
    mixerMix(mixer, out.data(), CHUNK);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * CHUNK);
}

// The reference: voices streams already at the output format, copied and summed.
void BM_ReferenceSum(benchmark::State& state) {
  const auto voices = static_cast<int>(state.range(0));
  std::vector<std::vector<int16_t>> streams(voices, std::vector<int16_t>(44100 * 2));
  for (auto& s : streams)
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 2654435761u >> 16);
  std::vector<int32_t> sums(CHUNK * 2);
  std::vector<int16_t> out(CHUNK * 2);
  std::size_t at = 0;
  for (auto _ : state) {
    std::fill(sums.begin(), sums.end(), 0);
    for (const auto& s : streams)
      for (uint32_t i = 0; i < CHUNK * 2; ++i) sums[i] += s[at + i];
    for (uint32_t i = 0; i < CHUNK * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(sums[i], -32768, 32767));
    at = (at + CHUNK * 2) % (44100 * 2 - CHUNK * 2);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * CHUNK);
}

// One voice at the output format is a copy: the floor for a single stream.
void BM_ReferenceCopy(benchmark::State& state) {
  std::vector<int16_t> stream(44100 * 2, 7), out(CHUNK * 2);
  for (auto _ : state) {
    std::memcpy(out.data(), stream.data(), CHUNK * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * CHUNK);
}

}  // namespace

BENCHMARK(BM_Mixer)->ArgsProduct({{1, 8, 32}, {8, 16}, {0, 1}});
BENCHMARK(BM_ReferenceSum)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_ReferenceCopy);
