#include "platform/common/mixer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/status.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define ZEV_MIXER_AVX2 1
#endif

namespace zev::platform {
namespace {

// Unlock frees a copy whose capacity exceeds this and keeps a smaller one, sparing frequent short
// locks an allocation.
constexpr uint32_t LARGE_LOCK_COPY = 64u << 10;

// The index counts single samples, not frames or bytes. Both widths come out on the 16-bit scale:
// the 8-bit values 0, 128 and 255 become -32768, 0 and 32512.
template <int BITS>
inline int32_t sampleAt(const uint8_t* data, uint32_t index) {
  if constexpr (BITS == 8) {
    return (int32_t{data[index]} - 128) * 256;
  } else {
    int16_t v;
    // Copying avoids a misaligned or wrongly typed read from the byte array.
    std::memcpy(&v, data + 2 * static_cast<std::size_t>(index), 2);
    return v;
  }
}

// One buffer into the stereo sums. Returns early when a one-shot buffer reaches its end.
template <int BITS, int CHANNELS, bool RESAMPLE>
void mixBuffer(SoundBuffer& b, int32_t* sums, uint32_t frames) {
  const uint8_t* data = b.data.data();
  const uint32_t count = b.frames;
  // A 22050 Hz buffer has whole = 0 and part = 0x80000000, so every second output frame falls
  // midway between two source frames.
  const uint32_t whole = static_cast<uint32_t>(b.step >> 32);
  const uint32_t part = static_cast<uint32_t>(b.step);
  uint32_t pos = b.position;
  uint32_t fraction = b.fraction;
  for (uint32_t i = 0; i < frames; ++i) {
    int32_t left = sampleAt<BITS>(data, pos * CHANNELS);
    int32_t right = CHANNELS == 2 ? sampleAt<BITS>(data, pos * CHANNELS + 1) : left;
    if (RESAMPLE && fraction != 0) {
      // A one-shot buffer holds its last frame rather than reading past its end.
      uint32_t next = pos + 1 < count ? pos + 1 : (b.looping ? 0 : pos);
      int32_t nextLeft = sampleAt<BITS>(data, next * CHANNELS);
      int32_t nextRight = CHANNELS == 2 ? sampleAt<BITS>(data, next * CHANNELS + 1) : nextLeft;
      // The difference can need 17 bits and the fraction 32, so the product must be 64-bit. Going
      // from 100 to 200 at fraction 0x80000000 adds 50.
      left += static_cast<int32_t>((int64_t{nextLeft - left} * fraction) >> 32);
      right += static_cast<int32_t>((int64_t{nextRight - right} * fraction) >> 32);
    }
    sums[2 * i] += left;
    sums[2 * i + 1] += right;
    if (RESAMPLE) {
      // The 64-bit sum keeps the carry, which moves pos on by one more frame.
      uint64_t f = uint64_t{fraction} + part;
      fraction = static_cast<uint32_t>(f);
      pos += whole + static_cast<uint32_t>(f >> 32);
    } else {
      ++pos;
    }
    if (pos >= count) {
      if (b.looping) {
        // The remainder keeps any overshoot past the end, and also covers a step longer than the
        // whole buffer.
        pos %= count;
      } else {
        b.playing = false;
        // Rewinding makes the next play start from the beginning and keeps position below the
        // frame count.
        pos = 0;
        fraction = 0;
        break;
      }
    }
  }
  b.position = pos;
  b.fraction = fraction;
}

// At the output rate every output frame is one source frame: runs up to the buffer's end need no
// checks inside, which lets the compiler vectorise them.
template <int BITS, int CHANNELS>
void mixBufferSameRate(SoundBuffer& b, int32_t* sums, uint32_t frames) {
  const uint8_t* data = b.data.data();
  uint32_t pos = b.position;
  uint32_t i = 0;
  while (i < frames) {
    // As pos is below b.frames at each pass, the run is at least one frame and the loop advances.
    const uint32_t run = std::min(frames - i, b.frames - pos);
    int32_t* out = sums + 2 * std::size_t{i};
    for (uint32_t j = 0; j < run; ++j) {
      int32_t left = sampleAt<BITS>(data, (pos + j) * CHANNELS);
      out[2 * j] += left;
      out[2 * j + 1] += CHANNELS == 2 ? sampleAt<BITS>(data, (pos + j) * CHANNELS + 1) : left;
    }
    i += run;
    pos += run;
    if (pos >= b.frames) {
      pos = 0;
      if (!b.looping) {
        b.playing = false;
        break;
      }
    }
  }
  b.position = pos;
  b.fraction = 0;
}

template <int BITS, int CHANNELS>
void mixBufferAnyRate(SoundBuffer& b, int32_t* sums, uint32_t frames) {
  // The step is exactly 1.0 in 32.32 only for a buffer at MIX_RATE.
  if (b.step == (uint64_t{1} << 32))
    mixBufferSameRate<BITS, CHANNELS>(b, sums, frames);
  else
    mixBuffer<BITS, CHANNELS, true>(b, sums, frames);
}

// Hands every playing buffer to mix.operator()<BITS, CHANNELS> of its format.
template <typename Mix>
void forEachPlaying(Mixer& mixer, Mix&& mix) {
  for (auto& owned : mixer.buffers) {
    SoundBuffer& b = *owned;
    if (!b.playing) continue;
    if (b.format.bitsPerSample == 8)
      b.format.channels == 2 ? mix.template operator()<8, 2>(b) : mix.template operator()<8, 1>(b);
    else
      b.format.channels == 2 ? mix.template operator()<16, 2>(b) : mix.template operator()<16, 1>(b);
  }
}

#if defined(__SSE2__)
// Sixteen frames at a time, their left and right sums held in eight registers (frames 0-1, 2-3,
// ... 14-15) while every playing buffer adds to them, then saturated into the output by one pack:
// the sums never go to memory. A buffer that has sixteen frames in a row ahead of it at the output
// rate, or at half of it in mono (the effects' 22050 Hz), adds them from registers; any other
// block (an end, a loop's wrap, another rate) takes the frame-at-a-time code above for those
// sixteen frames. Both give the same numbers.
constexpr uint32_t BLOCK = 16;

struct Sums {
  __m128i pair[8];
};

inline void addMono(Sums& sums, int k, __m128i four) {
  sums.pair[k] = _mm_add_epi32(sums.pair[k], _mm_unpacklo_epi32(four, four));
  sums.pair[k + 1] = _mm_add_epi32(sums.pair[k + 1], _mm_unpackhi_epi32(four, four));
}

// Eight 16-bit samples as two registers of four 32-bit ones.
inline void widen(__m128i eight, __m128i& low, __m128i& high) {
  low = _mm_srai_epi32(_mm_unpacklo_epi16(eight, eight), 16);
  high = _mm_srai_epi32(_mm_unpackhi_epi16(eight, eight), 16);
}

// Eight unsigned 8-bit samples (the low half of v) as the 16-bit (s - 128) * 256.
inline __m128i centred(__m128i v) {
  return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))));
}

// Sixteen samples from p as four registers of four 32-bit values.
template <int BITS>
inline void sixteen(const uint8_t* p, __m128i out[4]) {
  if constexpr (BITS == 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    widen(centred(v), out[0], out[1]);
    widen(centred(_mm_srli_si128(v, 8)), out[2], out[3]);
  } else {
    widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), out[0], out[1]);
    widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), out[2], out[3]);
  }
}

// The next sixteen frames of the buffer into the sums, when they can come from registers; false
// leaves the block to the frame-at-a-time code.
template <int BITS, int CHANNELS>
inline bool addBlock(SoundBuffer& b, Sums& sums) {
  const uint8_t* data = b.data.data();
  constexpr uint32_t BYTES = BITS / 8;
  if (b.step == (uint64_t{1} << 32)) {
    if (b.position + BLOCK > b.frames) return false;
    const uint8_t* p = data + std::size_t{b.position} * CHANNELS * BYTES;
    if constexpr (CHANNELS == 1) {
      __m128i v[4];
      sixteen<BITS>(p, v);
      for (int k = 0; k < 4; ++k) addMono(sums, 2 * k, v[k]);
    } else {
      // Left and right already alternate: each sample adds to its own sum.
      for (int half = 0; half < 2; ++half) {
        __m128i v[4];
        sixteen<BITS>(p + half * 16 * BYTES, v);
        for (int k = 0; k < 4; ++k) sums.pair[4 * half + k] = _mm_add_epi32(sums.pair[4 * half + k], v[k]);
      }
    }
    b.position += BLOCK;
    b.fraction = 0;
    if (b.position >= b.frames) {
      b.position = 0;
      if (!b.looping) b.playing = false;
    }
    return true;
  }
  // Half the output rate: every second output frame lies halfway between two samples, which the
  // interpolation makes s + floor((next - s) / 2).
  if (CHANNELS != 1 || b.step != (uint64_t{1} << 31) || (b.fraction != 0 && b.fraction != 0x80000000u) ||
      b.position + BLOCK > b.frames)
    return false;
  __m128i s[4];
  sixteen<BITS>(data + std::size_t{b.position} * BYTES, s);
  for (int k = 0; k < 2; ++k) {
    const __m128i here = s[k];
    const __m128i next = _mm_or_si128(_mm_srli_si128(s[k], 4), _mm_slli_si128(s[k + 1], 12));
    const __m128i half = _mm_add_epi32(here, _mm_srai_epi32(_mm_sub_epi32(next, here), 1));
    const __m128i first = b.fraction == 0 ? here : half;
    const __m128i second = b.fraction == 0 ? half : next;
    addMono(sums, 4 * k, _mm_unpacklo_epi32(first, second));
    addMono(sums, 4 * k + 2, _mm_unpackhi_epi32(first, second));
  }
  b.position += BLOCK / 2;
  return true;
}

template <int BITS, int CHANNELS>
void addFrames(SoundBuffer& b, Sums& sums, uint32_t frames) {
  if (frames == BLOCK && addBlock<BITS, CHANNELS>(b, sums)) return;
  alignas(16) int32_t part[2 * BLOCK] = {};
  mixBufferAnyRate<BITS, CHANNELS>(b, part, frames);
  for (int k = 0; k < 8; ++k)
    sums.pair[k] = _mm_add_epi32(sums.pair[k], _mm_load_si128(reinterpret_cast<const __m128i*>(part + 4 * k)));
}

#if defined(ZEV_MIXER_AVX2)
// With AVX2 each buffer is mixed over the whole chunk in runs of sixteen frames, into sums kept
// apart by what is cheapest to add: stereo into the stereo sums; 16-bit mono into a mono sum;
// 8-bit mono as its raw samples (a widening load and an add), since a frame of it adds
// 256 (s - 128), or at half rate 128 (w - 256) with w twice the sample or, for the frame between
// two, their sum; the chunk's end works that out for all of them at once from how many 8-bit runs
// of each kind cover each block (runs begin and end on whole blocks). Half-rate mono runs leave their frames in the order the unpacking gives them
// (0-3 and 8-11, then 4-7 and 12-15), which the chunk's end puts right. Blocks a run cannot take
// (an end, a loop's wrap, another rate) go to the frame-at-a-time code, into the stereo sums.
#define ZEV_AVX2 __attribute__((target("avx2")))

ZEV_AVX2 inline __m256i load8(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZEV_AVX2 inline void add8(int32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_add_epi32(load8(p), v));
}

template <int BITS>
ZEV_AVX2 inline __m256i eightSamples(const uint8_t* p) {
  if constexpr (BITS == 8) {
    const __m128i centred = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm256_slli_epi32(_mm256_cvtepi8_epi32(centred), 8);
  } else {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
}

ZEV_AVX2 inline __m256i eightRaw(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Each sum but the stereo one is cleared when the first run comes to it: most chunks need only one
// or two of them.
struct WideSums {
  std::size_t frames;  // the chunk rounded up to whole blocks
  int32_t* pairs;
  int32_t* mono;
  int32_t* monoHalf;
  int32_t* raw;
  int32_t* rawHalf;
  int32_t* rawRuns;      // 8-bit runs at the output rate beginning (+1) or ending (-1) at each block
  int32_t* rawHalfRuns;  // the same at half rate
  bool usedPairs = false, usedMono = false, usedMonoHalf = false, usedRaw = false, usedRawHalf = false;

  int32_t* pairSum() { return take(pairs, usedPairs, 2 * frames); }
  int32_t* take(int32_t* sum, bool& used, std::size_t size) {
    if (!used) std::fill_n(sum, size, 0);
    used = true;
    return sum;
  }
  // The first run into a sum writes its blocks rather than adding to them: only the rest is
  // cleared. True when the run is that first one.
  bool claim(int32_t* sum, bool& used, std::size_t from, std::size_t to) {
    if (used) return false;
    std::fill_n(sum, from, 0);
    std::fill_n(sum + to, frames - to, 0);
    used = true;
    return true;
  }
};

ZEV_AVX2 inline void store8(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// A run's blocks written into (or added to) a mono sum: 8-bit samples raw, unless RAW is false.
template <int BITS, bool WRITE, bool RAW = BITS == 8>
ZEV_AVX2 void sameRateMono(const uint8_t* p, int32_t* to, uint32_t blocks) {
  for (uint32_t k = 0; k < blocks; ++k, p += BLOCK * (BITS / 8), to += BLOCK) {
    const __m256i a = RAW ? eightRaw(p) : eightSamples<BITS>(p);
    const __m256i c = RAW ? eightRaw(p + 8) : eightSamples<BITS>(p + 8 * (BITS / 8));
    if constexpr (WRITE) {
      store8(to, a);
      store8(to + 8, c);
    } else {
      add8(to, a);
      add8(to + 8, c);
    }
  }
}

template <int BITS, bool WRITE>
ZEV_AVX2 void halfRateMono(const uint8_t* p, int32_t* to, uint32_t blocks, bool between) {
  for (uint32_t k = 0; k < blocks; ++k, p += BLOCK / 2 * (BITS / 8), to += BLOCK) {
    __m256i here, half, next;
    if constexpr (BITS == 8) {
      const __m256i h = eightRaw(p), n = eightRaw(p + 1);
      here = _mm256_add_epi32(h, h);
      half = _mm256_add_epi32(h, n);
      next = _mm256_add_epi32(n, n);
    } else {
      here = eightSamples<BITS>(p);
      next = eightSamples<BITS>(p + BITS / 8);
      half = _mm256_add_epi32(here, _mm256_srai_epi32(_mm256_sub_epi32(next, here), 1));
    }
    const __m256i first = between ? half : here, second = between ? next : half;
    if constexpr (WRITE) {
      store8(to, _mm256_unpacklo_epi32(first, second));
      store8(to + 8, _mm256_unpackhi_epi32(first, second));
    } else {
      add8(to, _mm256_unpacklo_epi32(first, second));
      add8(to + 8, _mm256_unpackhi_epi32(first, second));
    }
  }
}

inline void advanceSameRate(SoundBuffer& b, uint32_t blocks) {
  b.position += blocks * BLOCK;
  b.fraction = 0;
  if (b.position >= b.frames) {
    b.position = 0;
    if (!b.looping) b.playing = false;
  }
}

// Whole blocks of sixteen frames from output frame `at`, as many as `blocks`, for a buffer at the
// output rate or (mono) at half of it; returns the frames done.
template <int BITS, int CHANNELS>
ZEV_AVX2 uint32_t addRuns(SoundBuffer& b, WideSums& sums, uint32_t at, uint32_t blocks) {
  const uint8_t* data = b.data.data();
  constexpr uint32_t BYTES = BITS / 8;
  if (b.step == (uint64_t{1} << 32)) {
    blocks = std::min(blocks, (b.frames - b.position) / BLOCK);
    if (blocks == 0) return 0;
    const uint8_t* p = data + std::size_t{b.position} * CHANNELS * BYTES;
    if constexpr (CHANNELS == 2) {
      int32_t* to = sums.pairSum();
      for (uint32_t k = 0; k < blocks; ++k, p += BLOCK * CHANNELS * BYTES)
        for (int q = 0; q < 4; ++q) add8(to + 2 * (at + k * BLOCK) + 8 * q, eightSamples<BITS>(p + 8 * BYTES * q));
    } else if (BITS == 8 && !sums.usedMono) {
      // The first 8-bit run while no 16-bit one has come is written centred into the mono sum,
      // which spares the chunk's end a sum (the common case of a single effect).
      sums.claim(sums.mono, sums.usedMono, at, at + blocks * BLOCK);
      sameRateMono<BITS, true, false>(p, sums.mono + at, blocks);
      advanceSameRate(b, blocks);
      return blocks * BLOCK;
    } else {
      int32_t* to = BITS == 8 ? sums.raw : sums.mono;
      if (BITS == 8 && !sums.usedRaw) std::fill_n(sums.rawRuns, sums.frames / BLOCK + 1, 0);
      if (sums.claim(to, BITS == 8 ? sums.usedRaw : sums.usedMono, at, at + blocks * BLOCK))
        sameRateMono<BITS, true>(p, to + at, blocks);
      else
        sameRateMono<BITS, false>(p, to + at, blocks);
    }
    advanceSameRate(b, blocks);
  } else {
    if (CHANNELS != 1 || b.step != (uint64_t{1} << 31) || (b.fraction != 0 && b.fraction != 0x80000000u) ||
        b.position + BLOCK > b.frames)
      return 0;
    // Each block reads nine samples (eight, and the one after them for the last frame between).
    blocks = std::min(blocks, (b.frames - b.position - BLOCK) / (BLOCK / 2) + 1);
    if (blocks == 0) return 0;
    const bool between = b.fraction != 0;
    const uint8_t* p = data + std::size_t{b.position} * BYTES;
    int32_t* to = BITS == 8 ? sums.rawHalf : sums.monoHalf;
    if (BITS == 8 && !sums.usedRawHalf) std::fill_n(sums.rawHalfRuns, sums.frames / BLOCK + 1, 0);
    if (sums.claim(to, BITS == 8 ? sums.usedRawHalf : sums.usedMonoHalf, at, at + blocks * BLOCK))
      halfRateMono<BITS, true>(p, to + at, blocks, between);
    else
      halfRateMono<BITS, false>(p, to + at, blocks, between);
    b.position += blocks * (BLOCK / 2);
  }
  if constexpr (CHANNELS == 1 && BITS == 8) {
    int32_t* runs = b.step == (uint64_t{1} << 32) ? sums.rawRuns : sums.rawHalfRuns;
    ++runs[at / BLOCK];
    --runs[at / BLOCK + blocks];
  }
  return blocks * BLOCK;
}

template <int BITS, int CHANNELS>
ZEV_AVX2 void addWideBuffer(SoundBuffer& b, WideSums& sums, uint32_t frames) {
  uint32_t at = 0;
  while (at < frames && b.playing) {
    const uint32_t done = addRuns<BITS, CHANNELS>(b, sums, at, (frames - at) / BLOCK);
    at += done;
    if (done > 0 || at >= frames || !b.playing) continue;
    const uint32_t n = std::min(BLOCK, frames - at);
    mixBufferAnyRate<BITS, CHANNELS>(b, sums.pairSum() + 2 * std::size_t{at}, n);
    at += n;
  }
}

// Frames 0-3 and 8-11, then 4-7 and 12-15, of each block back into frame order.
ZEV_AVX2 inline void unpackedOrder(const int32_t* p, __m256i& low, __m256i& high) {
  const __m256i a = load8(p), b = load8(p + 8);
  low = _mm256_permute2x128_si256(a, b, 0x20);
  high = _mm256_permute2x128_si256(a, b, 0x31);
}

ZEV_AVX2 void mixWide(Mixer& mixer, int16_t* out, uint32_t frames) {
  const std::size_t whole = (std::size_t{frames} + BLOCK - 1) / BLOCK * BLOCK;
  for (auto* v : {&mixer.sums, &mixer.mono, &mixer.monoHalf, &mixer.raw, &mixer.rawHalf, &mixer.rawRuns})
    if (v->size() < 2 * whole + 2) v->resize(2 * whole + 2);
  // Both kinds of run counts share one scratch: a count for each block and one past the last.
  const std::size_t blocks = whole / BLOCK + 1;
  WideSums sums{whole, mixer.sums.data(), mixer.mono.data(), mixer.monoHalf.data(), mixer.raw.data(),
                mixer.rawHalf.data(), mixer.rawRuns.data(), mixer.rawRuns.data() + blocks};
  forEachPlaying(mixer, [&]<int BITS, int CHANNELS>(SoundBuffer& b) { addWideBuffer<BITS, CHANNELS>(b, sums, frames); });
  const bool anyMono = sums.usedMono || sums.usedMonoHalf || sums.usedRaw || sums.usedRawHalf;
  const __m256i first = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), second = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  int32_t runs = 0, halfRuns = 0;
  for (uint32_t at = 0; at < frames; at += BLOCK) {
    __m256i pair[4];
    for (int q = 0; q < 4; ++q) pair[q] = sums.usedPairs ? load8(sums.pairs + 2 * at + 8 * q) : _mm256_setzero_si256();
    if (anyMono) {
      __m256i mono[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
      __m256i low, high;
      if (sums.usedMono) {
        mono[0] = load8(sums.mono + at);
        mono[1] = load8(sums.mono + at + 8);
      }
      if (sums.usedMonoHalf) {
        unpackedOrder(sums.monoHalf + at, low, high);
        mono[0] = _mm256_add_epi32(mono[0], low);
        mono[1] = _mm256_add_epi32(mono[1], high);
      }
      if (sums.usedRaw) {
        const __m256i centre = _mm256_set1_epi32(128 * (runs += sums.rawRuns[at / BLOCK]));
        for (int k = 0; k < 2; ++k)
          mono[k] = _mm256_add_epi32(mono[k], _mm256_slli_epi32(_mm256_sub_epi32(load8(sums.raw + at + 8 * k), centre), 8));
      }
      if (sums.usedRawHalf) {
        const __m256i centre = _mm256_set1_epi32(256 * (halfRuns += sums.rawHalfRuns[at / BLOCK]));
        unpackedOrder(sums.rawHalf + at, low, high);
        mono[0] = _mm256_add_epi32(mono[0], _mm256_slli_epi32(_mm256_sub_epi32(low, centre), 7));
        mono[1] = _mm256_add_epi32(mono[1], _mm256_slli_epi32(_mm256_sub_epi32(high, centre), 7));
      }
      for (int k = 0; k < 2; ++k) {
        pair[2 * k] = _mm256_add_epi32(pair[2 * k], _mm256_permutevar8x32_epi32(mono[k], first));
        pair[2 * k + 1] = _mm256_add_epi32(pair[2 * k + 1], _mm256_permutevar8x32_epi32(mono[k], second));
      }
    }
    for (int k = 0; k < 2; ++k) {
      // The pack works within each half of the register; the permutation puts the frames back.
      const __m256i v = _mm256_permute4x64_epi64(_mm256_packs_epi32(pair[2 * k], pair[2 * k + 1]), 0xD8);
      if (at + BLOCK <= frames) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * std::size_t{at} + 16 * k), v);
        continue;
      }
      alignas(32) int16_t packed[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(packed), v);
      const uint32_t left = std::min<uint32_t>(16, 2 * (frames - at) > 16u * k ? 2 * (frames - at) - 16u * k : 0u);
      std::memcpy(out + 2 * std::size_t{at} + 16 * k, packed, sizeof(int16_t) * left);
    }
  }
}
#undef ZEV_AVX2
#endif

void mixBlocks(Mixer& mixer, int16_t* out, uint32_t frames) {
#if defined(ZEV_MIXER_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && mixer.avx2) return mixWide(mixer, out, frames);
#endif
  for (uint32_t at = 0; at < frames; at += BLOCK) {
    const uint32_t n = std::min(BLOCK, frames - at);
    Sums sums;
    for (__m128i& p : sums.pair) p = _mm_setzero_si128();
    forEachPlaying(mixer, [&]<int BITS, int CHANNELS>(SoundBuffer& b) { addFrames<BITS, CHANNELS>(b, sums, n); });
    alignas(16) int16_t packed[2 * BLOCK];
    for (int k = 0; k < 4; ++k)
      _mm_store_si128(reinterpret_cast<__m128i*>(packed + 8 * k), _mm_packs_epi32(sums.pair[2 * k], sums.pair[2 * k + 1]));
    std::memcpy(out + 2 * std::size_t{at}, packed, sizeof(int16_t) * 2 * n);
  }
}
#endif

}  // namespace

// Once out itself is known to be valid it is set to null, so later failures leave no stale handle.
// The size must be a nonzero multiple of the frame size, which the mixing loops rely on.
int32_t mixerCreateBuffer(Mixer& mixer, SoundDevice* device, const PcmFormat& format, uint32_t bytes,
                          SoundBuffer** out) {
  if (!out) return STATUS_BAD_PARAMETER;
  *out = nullptr;
  if ((format.channels != 1 && format.channels != 2) ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
      format.samplesPerSecond < MIN_BUFFER_RATE || format.samplesPerSecond > MAX_BUFFER_RATE)
    return STATUS_UNSUPPORTED;
  uint32_t frameBytes = format.channels * format.bitsPerSample / 8u;
  if (bytes == 0 || bytes % frameBytes != 0) return STATUS_BAD_PARAMETER;
  if (bytes > MAX_SOUND_BUFFER_BYTES) return STATUS_NO_MEMORY;
  auto buffer = std::unique_ptr<SoundBuffer>(new (std::nothrow) SoundBuffer);
  if (!buffer) return STATUS_NO_MEMORY;
  try {
    // A new buffer is silent in its own format (8-bit samples are centred on 128).
    buffer->data.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0);
    // Reserving here means the push_back below cannot run out of memory after the handle has been
    // given out.
    mixer.buffers.reserve(mixer.buffers.size() + 1);
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  }
  buffer->mixer = &mixer;
  buffer->device = device;
  buffer->format = format;
  buffer->frameBytes = frameBytes;
  buffer->frames = bytes / frameBytes;
  // For 22050 Hz this gives 0x80000000, half a source frame per output frame.
  buffer->step = (uint64_t{format.samplesPerSecond} << 32) / MIX_RATE;
  *out = buffer.get();
  mixer.buffers.push_back(std::move(buffer));
  return STATUS_OK;
}

// Compares addresses without dereferencing the argument, so null or an unknown pointer is ignored.
void mixerReleaseBuffer(Mixer& mixer, SoundBuffer* buffer) {
  auto it = std::find_if(mixer.buffers.begin(), mixer.buffers.end(),
                         [buffer](const auto& b) { return b.get() == buffer; });
  if (it != mixer.buffers.end()) mixer.buffers.erase(it);
}

void mixerReleaseAll(Mixer& mixer) { mixer.buffers.clear(); }

// Zero bytes selects the whole buffer and ignores offset. A range past the end wraps to the start:
// in 1000 bytes, offset 900 with 300 bytes gives a part of 100 and a second of 200.
int32_t mixerLock(SoundBuffer& buffer, uint32_t offset, uint32_t bytes, SoundLock& out) {
  out = SoundLock{};
  if (buffer.locked) return STATUS_FAILED;
  const auto size = static_cast<uint32_t>(buffer.data.size());
  if (bytes == 0) {
    offset = 0;
    bytes = size;
  }
  if (offset >= size || bytes > size) return STATUS_BAD_PARAMETER;
  uint32_t first = std::min(bytes, size - offset);
  uint32_t second = bytes - first;
  try {
    // Done before the lock state changes, so running out of memory leaves the buffer unlocked.
    buffer.lockCopy.resize(bytes);
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  }
  // The copy starts with the current contents, so bytes the writer leaves alone go back unchanged.
  std::memcpy(buffer.lockCopy.data(), buffer.data.data() + offset, first);
  if (second) std::memcpy(buffer.lockCopy.data() + first, buffer.data.data(), second);
  buffer.locked = true;
  buffer.lockOffset = offset;
  buffer.lockBytes = bytes;
  out.part1 = buffer.lockCopy.data();
  out.bytes1 = first;
  out.part2 = second ? buffer.lockCopy.data() + first : nullptr;
  out.bytes2 = second;
  return STATUS_OK;
}

// The caller may return smaller byte counts than it was given, and only those bytes are written
// back. A rejected lock leaves the buffer locked, so the unlock can be tried again.
int32_t mixerUnlock(SoundBuffer& buffer, const SoundLock& lock) {
  if (!buffer.locked) return STATUS_FAILED;
  uint8_t* copy = buffer.lockCopy.data();
  uint32_t first = std::min(buffer.lockBytes, static_cast<uint32_t>(buffer.data.size()) - buffer.lockOffset);
  uint32_t second = buffer.lockBytes - first;
  // Only what was handed out may come back, and each part no longer than it was.
  if (lock.part1 != copy || lock.bytes1 > first ||
      (lock.bytes2 && (lock.part2 != copy + first || lock.bytes2 > second)))
    return STATUS_BAD_PARAMETER;
  std::memcpy(buffer.data.data() + buffer.lockOffset, copy, lock.bytes1);
  if (lock.bytes2) std::memcpy(buffer.data.data(), copy + first, lock.bytes2);
  buffer.locked = false;
  if (buffer.lockCopy.capacity() > LARGE_LOCK_COPY) {
    buffer.lockCopy.clear();
    buffer.lockCopy.shrink_to_fit();
  }
  return STATUS_OK;
}

// The position is kept, so playing after a stop resumes there. On a buffer already playing, only
// the looping flag can change.
int32_t mixerPlay(SoundBuffer& buffer, bool looping) {
  buffer.playing = true;
  buffer.looping = looping;
  return STATUS_OK;
}

void mixerStop(SoundBuffer& buffer) { buffer.playing = false; }

int32_t mixerSetPosition(SoundBuffer& buffer, uint32_t byteOffset) {
  if (byteOffset >= buffer.data.size()) return STATUS_BAD_PARAMETER;
  // Rounds down to a whole frame: byte 7 with 4-byte frames selects frame 1. The check above keeps
  // position below the frame count, as the mixing loops require.
  buffer.position = byteOffset / buffer.frameBytes;
  buffer.fraction = 0;
  return STATUS_OK;
}

uint32_t mixerPosition(const SoundBuffer& buffer) { return buffer.position * buffer.frameBytes; }

void mixerMix(Mixer& mixer, int16_t* out, uint32_t frames) {
#if defined(__SSE2__)
  return mixBlocks(mixer, out, frames);
#endif
  if (mixer.sums.size() < std::size_t{frames} * MIX_CHANNELS) mixer.sums.resize(std::size_t{frames} * MIX_CHANNELS);
  int32_t* sums = mixer.sums.data();
  std::fill_n(sums, std::size_t{frames} * MIX_CHANNELS, 0);
  forEachPlaying(mixer, [&]<int BITS, int CHANNELS>(SoundBuffer& b) { mixBufferAnyRate<BITS, CHANNELS>(b, sums, frames); });
  for (std::size_t i = 0; i < std::size_t{frames} * MIX_CHANNELS; ++i)
    out[i] = static_cast<int16_t>(std::clamp(sums[i], -32768, 32767));
}

}  // namespace zev::platform
