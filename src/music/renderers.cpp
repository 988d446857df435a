// The channel renderers: resample one channel's sample into the 32-bit stereo mix buffer. One
// template covers every mode; the interpolation, the gain ramp, the arpeggio and the loop kind
// are fixed per instance.
//
// A slice is walked in spans: runs of frames up to the next loop end, sample end or arpeggio
// step, over which the position moves by one fixed step. The loop and end rules and the arpeggio
// run once per span; within it only reading and mixing happen, in loops without decisions: eight
// frames at a time in AVX2 registers where the processor has them, one at a time otherwise. Both
// give the same bits as the frame-by-frame walk.
#include <algorithm>
#include <limits>

#include "music/music_driver.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEV_MUSIC_AVX2 1
#define ZEV_AVX2 __attribute__((target("avx2,fma")))
#endif
// The walk is inlined into each renderer, so that the vector renderers are AVX2 code from end to
// end (no switch between the two register sets inside a slice).
#define ZEV_INLINE inline __attribute__((always_inline))

namespace zev {

namespace {

enum class Read { Nearest, Linear, LateLinear, Cubic };
enum class Loop { None, Forward, PingPong };

constexpr int32_t VOLUME_RAMP = 96;  // most the ramping renderer moves the volume per frame
constexpr int32_t PAN_RAMP = 16;

ZEV_INLINE int32_t clampPan(int32_t pan) { return pan < -4096 ? -4096 : pan > 4096 ? 4096 : pan; }

// i / 3 rounded to the nearest, the value of the thirds table, without the table's memory
// traffic: a third never ends in a half, and floor((i + 1) / 3) is that rounding.
ZEV_INLINE int32_t third(int32_t i) { return (i + 1 + 3 * 65536) / 3 - 65536; }

template <Read R>
ZEV_INLINE int32_t readSample(const int16_t* s, int32_t p, int32_t f) {
  if constexpr (R == Read::Nearest) {
    return s[p];
  } else if constexpr (R == Read::Linear) {
    return s[p] + (((f >> 1) * (s[p + 1] - s[p])) >> 15);
  } else if constexpr (R == Read::LateLinear) {
    if (f <= 0xC000) return s[p];
    return s[p] + (((f - 0xC000) * (s[p + 1] - s[p])) >> 14);
  } else {
    const int32_t a = s[p - 1], b = s[p], c = s[p + 1], d = s[p + 2];
    const int32_t t = f >> 1;
    const int32_t u = (b >> 1) - (c >> 1) + third((d >> 1) - (a >> 1));
    const int32_t v = (b - (c >> 1) - (a >> 1)) >> 1;
    const int32_t w = (c - (b >> 1) - third(a + (d >> 1))) >> 1;
    // Every product fits 32 bits but the last, which can reach three times that.
    const int32_t x = (((u * t) >> 16) - v) * t >> 15;
    int64_t y = b + ((int64_t{w + x} * t) >> 14);
    if (y > 32767) y = 32767;
    if (y < -32767) y = -32768;
    return static_cast<int32_t>(y);
  }
}

// Folds a position that left a ping-pong loop back into it. Each pair of reflections is a shift
// by twice the loop length, so long runs of them are taken in one step.
ZEV_INLINE void reflect(int32_t& p, int32_t& f, uint32_t& mode, int32_t start, int32_t end,
                    int32_t length) {
  const int64_t twice = 2 * int64_t{length};
  for (;;) {
    if ((mode & LOOP_BACKWARD) == 0) {
      if (p < end) return;
      if (p >= int64_t{end} + length) {
        int64_t k = (p - int64_t{end} - length) / twice + 1;
        p = static_cast<int32_t>(p - k * twice);
        continue;
      }
      mode |= LOOP_BACKWARD;
      f = 0xFFFF - f;
      p = 2 * end - p - 1;
    } else {
      if (p >= start) return;
      if (p < int64_t{start} - length) {
        int64_t k = (int64_t{start} - length - 1 - p) / twice + 1;
        p = static_cast<int32_t>(p + k * twice);
        continue;
      }
      mode &= ~LOOP_BACKWARD;
      f = 0xFFFF - f;
      p = 2 * start - p - 1;
    }
  }
}

ZEV_INLINE void wrap(int32_t& p, int32_t end, int32_t length) {
  if (p >= end) p -= length * ((p - end) / length + 1);
}

// Brings a position that events placed outside the sample back to where the loop rules would
// have it, so that no read leaves the sample's data. False when the channel stops instead.
ZEV_INLINE bool normalisePosition(SynthChannel& c) {
  int32_t p = c.position;
  int32_t f = c.positionFraction;
  uint32_t mode = c.loopMode;
  if (p >= c.sampleLength) {
    if (mode & LOOP_PING_PONG) {
      mode &= ~LOOP_BACKWARD;
      reflect(p, f, mode, c.loopStart, c.loopEnd, c.loopLength);
    } else if (mode & LOOP_FORWARD) {
      wrap(p, c.loopEnd, c.loopLength);
    } else {
      c.keyFlags = 0;
      return false;
    }
  }
  if (p < 0) {
    p = 0;
    f = 0;
    mode &= ~LOOP_BACKWARD;
  }
  c.position = p;
  c.positionFraction = static_cast<uint16_t>(f);
  c.loopMode = mode;
  return true;
}

// A level that moves toward its target by at most `most` a frame: its value after j frames, and
// the frames it takes to get there.
struct Ramp {
  int32_t from, to, most;
  ZEV_INLINE int64_t frames() const {
    const int64_t gap = int64_t{to} - from;
    return ((gap < 0 ? -gap : gap) + most - 1) / most;
  }
  ZEV_INLINE int32_t after(int64_t j, int64_t framesToGo) const {
    if (j >= framesToGo) return to;
    return static_cast<int32_t>(to > from ? from + most * j : from - most * j);
  }
  ZEV_INLINE int32_t after(int64_t j) const { return after(j, frames()); }
};

ZEV_INLINE void gainsOf(int32_t volume, int32_t pan, int32_t& left, int32_t& right) {
  pan = clampPan(pan);
  left = ((4096 - pan) * volume) >> 13;
  right = ((4096 + pan) * volume) >> 13;
}

// One span: n frames mixed from position (p, f) on, the position moving by (dp, df) a frame
// (negated while a ping-pong loop plays backward), with fixed gains or with the ramp's.
struct Span {
  const int16_t* samples;
  int32_t length;  // of the sample's data
  int32_t* mix;    // the first frame's left accumulator
  int32_t n;
  int32_t p, f;
  int32_t dp, df;
  int32_t left, right;
  Ramp volume, pan;
};

// The span without its first m frames.
template <bool RAMP>
ZEV_INLINE Span skip(const Span& s, int32_t m) {
  Span t = s;
  const int64_t at = (int64_t{s.p} * 65536 + s.f) + m * (int64_t{s.dp} * 65536 + s.df);
  t.p = static_cast<int32_t>(at >> 16);
  t.f = static_cast<int32_t>(at & 0xFFFF);
  t.mix += 2 * static_cast<std::ptrdiff_t>(m);
  t.n -= m;
  if constexpr (RAMP) {
    t.volume.from = s.volume.after(m);
    t.pan.from = s.pan.after(m);
  }
  return t;
}

template <Read R, bool RAMP>
ZEV_INLINE void mixFrames(const Span& s) {
  int64_t at = int64_t{s.p} * 65536 + s.f;
  const int64_t step = int64_t{s.dp} * 65536 + s.df;
  const int64_t volumeFrames = RAMP ? s.volume.frames() : 0, panFrames = RAMP ? s.pan.frames() : 0;
  int32_t left = s.left, right = s.right;
  for (int32_t k = 0; k < s.n; ++k, at += step) {
    if constexpr (RAMP) {
      // Before each frame the ramp takes one more step.
      gainsOf(s.volume.after(k + 1, volumeFrames), s.pan.after(k + 1, panFrames), left, right);
    }
    const int32_t v = readSample<R>(s.samples, static_cast<int32_t>(at >> 16), static_cast<int32_t>(at & 0xFFFF));
    s.mix[2 * k] += (v * left) >> 16;
    s.mix[2 * k + 1] += (v * right) >> 16;
  }
}

#if defined(ZEV_MUSIC_AVX2)

// The same arithmetic on eight frames at once. Each lane reads neighbouring pairs of samples,
// (s[p - 1], s[p]) and, as the interpolation needs them, (s[p], s[p + 1]) or (s[p + 1], s[p + 2]),
// as 32-bit values: s[p] in the high half, so that one shift by 16 gives a value and one by 17 its
// half. The pairs come from 32-bit gathers (the guard values make every pair readable) or, while
// the step is small enough, from 16-byte windows of the sample shuffled into place: one window
// for each 128-bit half's four frames while they lie within five samples, one for each two
// frames while those do. The thirds are exact in single precision (i / 3 lies at least a sixth
// away from every half), the cubic's one product that needs more than 32 bits is formed in two
// parts, and fixed gains below 65535 are applied as two 16-bit halves by one multiply-add per
// lane, which also interleaves left and right.

struct Taps {
  __m256i before, at, next, after;  // s[p - 1], s[p], s[p + 1], s[p + 2]
};

enum class Fetch { Gather, Window, Pairs };

ZEV_AVX2 inline __m256i pairsAt(const int16_t* s, __m256i p) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(s), p, 2);
}

// pairs(k) gives each lane (s[p - 1 + k], s[p + k]).
template <Read R, typename Pairs>
ZEV_AVX2 inline Taps tapsFrom(Pairs pairs) {
  Taps t{};
  if constexpr (R == Read::Nearest) {
    t.at = pairs(0);
  } else if constexpr (R == Read::Linear || R == Read::LateLinear) {
    t.next = pairs(1);
    t.at = _mm256_slli_epi32(t.next, 16);
  } else {
    t.at = pairs(0);
    t.after = pairs(2);
    t.before = _mm256_slli_epi32(t.at, 16);
    t.next = _mm256_slli_epi32(t.after, 16);
  }
  return t;
}

// The shuffle control that takes bytes 2o to 2o + 3 of a window into each lane: the pair
// (s[p - 1], s[p]) of a frame o samples above the window's lowest frame, the window starting one
// sample below that frame.
ZEV_AVX2 inline __m256i pairControl(__m256i o) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4,
                                          4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m256i bytes = _mm256_shuffle_epi8(o, spread);  // o in every byte of its lane
  return _mm256_add_epi8(_mm256_add_epi8(bytes, bytes), _mm256_set1_epi32(0x03020100));
}

ZEV_AVX2 inline __m256i windowsAt(const int16_t* low, const int16_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// i / 3 plus 1.5 * 2^23 rounds to a whole number in the float's last place, which the bits then
// hold as an integer; the rounding is to the nearest, as every program starts and this one stays.
ZEV_AVX2 inline __m256i thirds(__m256i i) {
  const __m256 magic = _mm256_set1_ps(12582912.0f);
  const __m256 x = _mm256_fmadd_ps(_mm256_cvtepi32_ps(i), _mm256_set1_ps(1.0f / 3.0f), magic);
  return _mm256_sub_epi32(_mm256_castps_si256(x), _mm256_castps_si256(magic));
}

// (z * t) >> 14 for the cubic's z and t, whose product needs more than 32 bits: z is split at bit
// 14 into a small signed high part and a 14-bit low part, and each part times t (a 15-bit
// fraction) is one multiply-add of 16-bit halves, the halves above being a sign and a zero.
ZEV_AVX2 inline __m256i productShift14(__m256i z, __m256i t) {
  const __m256i high = _mm256_madd_epi16(_mm256_srai_epi32(z, 14), t);
  const __m256i low = _mm256_madd_epi16(_mm256_and_si256(z, _mm256_set1_epi32(0x3FFF)), t);
  return _mm256_add_epi32(high, _mm256_srli_epi32(low, 14));
}

template <Read R>
ZEV_AVX2 inline __m256i readSamples(const Taps& taps, __m256i f) {
  const __m256i b = _mm256_srai_epi32(taps.at, 16);
  if constexpr (R == Read::Nearest) {
    return b;
  } else if constexpr (R == Read::Linear || R == Read::LateLinear) {
    const __m256i c = _mm256_srai_epi32(taps.next, 16);
    if constexpr (R == Read::Linear)
      return _mm256_add_epi32(b, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(f, 1), _mm256_sub_epi32(c, b)), 15));
    // Up to 0xC000 the weight is 0, which leaves s[p] as it is.
    const __m256i late = _mm256_max_epi32(_mm256_sub_epi32(f, _mm256_set1_epi32(0xC000)), _mm256_setzero_si256());
    return _mm256_add_epi32(b, _mm256_srai_epi32(_mm256_mullo_epi32(late, _mm256_sub_epi32(c, b)), 14));
  } else {
    const __m256i a = _mm256_srai_epi32(taps.before, 16), c = _mm256_srai_epi32(taps.next, 16);
    const __m256i a2 = _mm256_srai_epi32(taps.before, 17), b2 = _mm256_srai_epi32(taps.at, 17),
                  c2 = _mm256_srai_epi32(taps.next, 17), d2 = _mm256_srai_epi32(taps.after, 17);
    const __m256i t = _mm256_srli_epi32(f, 1);
    const __m256i u = _mm256_add_epi32(_mm256_sub_epi32(b2, c2), thirds(_mm256_sub_epi32(d2, a2)));
    const __m256i v = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_sub_epi32(b, c2), a2), 1);
    const __m256i w = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_sub_epi32(c, b2), thirds(_mm256_add_epi32(a, d2))), 1);
    const __m256i x1 = _mm256_srai_epi32(_mm256_mullo_epi32(u, t), 16);
    const __m256i z = _mm256_add_epi32(w, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(x1, v), t), 15));
    const __m256i y = _mm256_add_epi32(b, productShift14(z, t));
    return y;  // not yet clamped to 16 bits: the caller saturates
  }
}

ZEV_AVX2 inline __m256i saturate16(__m256i y) {
  return _mm256_min_epi32(_mm256_max_epi32(y, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
}

// The ramp's level at frames j (one lane each): moving from `from`, or the target once reached.
struct RampLanes {
  __m256i moving, step, to, frames;
  ZEV_AVX2 RampLanes(const Ramp& r, __m256i j) {
    const int64_t n = r.frames();
    const int32_t most = r.to > r.from ? r.most : -r.most;
    moving = _mm256_add_epi32(_mm256_set1_epi32(r.from), _mm256_mullo_epi32(j, _mm256_set1_epi32(most)));
    step = _mm256_set1_epi32(8 * most);
    to = _mm256_set1_epi32(r.to);
    frames = _mm256_set1_epi32(n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                       : static_cast<int32_t>(n));
  }
  // Lanes short of their frame count still move; adding wraps harmlessly in the others.
  ZEV_AVX2 __m256i at(__m256i j) const {
    return _mm256_blendv_epi8(moving, to, _mm256_cmpgt_epi32(j, _mm256_sub_epi32(frames, _mm256_set1_epi32(1))));
  }
  ZEV_AVX2 void next() { moving = _mm256_add_epi32(moving, step); }
};

// Where the eight frames of the next block read, and the ramp they are at.
struct Lanes {
  __m256i p, f, df, dp;
  int64_t at, step;  // the block's first frame and the step, in 16.16 (signed)
  __m256i j;         // ramp steps taken by each lane's frame
  RampLanes volume, pan;
  int32_t* mix;
  ZEV_AVX2 void advance() {
    f = _mm256_add_epi32(f, df);
    p = _mm256_add_epi32(_mm256_add_epi32(p, dp), _mm256_srai_epi32(f, 16));
    f = _mm256_and_si256(f, _mm256_set1_epi32(0xFFFF));
    at += 8 * step;
    mix += 16;
  }
};

// Gains of 0 to 65534 as two 16-bit halves that add up to them, left then right.
ZEV_AVX2 inline __m256i gainHalves(int32_t left, int32_t right) {
  auto halves = [](int32_t g) { return (g >> 1) | ((g - (g >> 1)) << 16); };
  return _mm256_setr_epi32(halves(left), halves(right), halves(left), halves(right), halves(left), halves(right),
                           halves(left), halves(right));
}

// In split order the lanes hold frames 0, 1, 4, 5, 2, 3, 6, 7. The output's first register
// (frames 0 to 3) is then lanes 0, 1 | 4, 5 and its second lanes 2, 3 | 6, 7: in-half unpacks put
// it in order, with nothing crossing between the 128-bit halves.
template <Read R, bool RAMP, Fetch F, bool HALVES, bool SPLIT>
ZEV_AVX2 inline void mixBlocks(const Span& s, Lanes& l, int32_t blocks) {
  const bool backward = l.step < 0;
  __m256i left = _mm256_set1_epi32(s.left), right = _mm256_set1_epi32(s.right);
  const __m256i halves = HALVES ? gainHalves(s.left, s.right) : left;
  for (int32_t b = 0; b < blocks; ++b, l.advance()) {
    if constexpr (RAMP) {
      const __m256i v = l.volume.at(l.j);
      const __m256i q = _mm256_min_epi32(_mm256_max_epi32(l.pan.at(l.j), _mm256_set1_epi32(-4096)), _mm256_set1_epi32(4096));
      left = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(4096), q), v), 13);
      right = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(4096), q), v), 13);
      l.volume.next();
      l.pan.next();
      l.j = _mm256_add_epi32(l.j, _mm256_set1_epi32(8));
    }
    Taps taps;
    if constexpr (F == Fetch::Gather) {
      taps = tapsFrom<R>([&](int32_t k) ZEV_AVX2 { return pairsAt(s.samples - 1 + k, l.p); });
    } else {
      // A window starts one sample below the lowest of the frames it serves: the first going
      // forward, the last going backward.
      constexpr int32_t SERVED = F == Fetch::Window ? 4 : 2;
      const int64_t lowest = backward ? l.at + (SERVED - 1) * l.step : l.at;
      auto windowFor = [&](int32_t frame) ZEV_AVX2 { return s.samples + ((lowest + frame * l.step) >> 16) - 1; };
      const __m256i low = F == Fetch::Window ? (backward ? _mm256_shuffle_epi32(l.p, 0xFF) : _mm256_shuffle_epi32(l.p, 0x00))
                                             : (backward ? _mm256_shuffle_epi32(l.p, 0xF5) : _mm256_shuffle_epi32(l.p, 0xA0));
      const __m256i control = pairControl(_mm256_sub_epi32(l.p, low));
      auto shifted = [&](int32_t k) ZEV_AVX2 { return _mm256_add_epi32(control, _mm256_set1_epi32(k * 0x02020202)); };
      if constexpr (F == Fetch::Window) {
        const __m256i window = windowsAt(windowFor(0), windowFor(4));
        taps = tapsFrom<R>([&](int32_t k) ZEV_AVX2 { return _mm256_shuffle_epi8(window, shifted(k)); });
      } else {
        // Lanes 0, 1, 4 and 5 read the first pair of windows, 2, 3, 6 and 7 the second.
        static_assert(SPLIT);
        const __m256i first = windowsAt(windowFor(0), windowFor(2));
        const __m256i second = windowsAt(windowFor(4), windowFor(6));
        taps = tapsFrom<R>([&](int32_t k) ZEV_AVX2 {
          const __m256i c = shifted(k);
          return _mm256_blend_epi32(_mm256_shuffle_epi8(first, c), _mm256_shuffle_epi8(second, c), 0xCC);
        });
      }
    }
    const __m256i y = readSamples<R>(taps, l.f);
    auto* out = reinterpret_cast<__m256i*>(l.mix);
    if constexpr (HALVES) {
      // Saturated to 16 bits, which is the cubic's clamp, and each frame's value four times over:
      // the two halves of its left gain and of its right.
      const __m256i packed = _mm256_packs_epi32(y, y);  // each half's four frames, twice
      __m256i first, second;
      if constexpr (SPLIT) {
        first = _mm256_shuffle_epi8(packed, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 0, 1, 0, 1,
                                                             0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3));
        second = _mm256_shuffle_epi8(packed, _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 4, 5, 4,
                                                              5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7));
      } else {
        // Both halves with frames 0 to 7.
        const __m256i all = _mm256_permute4x64_epi64(packed, 0xD8);
        first = _mm256_shuffle_epi8(all, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5, 4,
                                                          5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7));
        second = _mm256_shuffle_epi8(all, _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11, 12,
                                                           13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15));
      }
      _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_srai_epi32(_mm256_madd_epi16(first, halves), 16)));
      _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1),
                                                    _mm256_srai_epi32(_mm256_madd_epi16(second, halves), 16)));
      continue;
    }
    const __m256i x = R == Read::Cubic ? saturate16(y) : y;
    const __m256i lx = _mm256_srai_epi32(_mm256_mullo_epi32(x, left), 16);
    const __m256i rx = _mm256_srai_epi32(_mm256_mullo_epi32(x, right), 16);
    // Left and right interleaved: frames 0 to 3, then 4 to 7.
    const __m256i lo = _mm256_unpacklo_epi32(lx, rx), hi = _mm256_unpackhi_epi32(lx, rx);
    if constexpr (SPLIT) {
      _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), lo));
      _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), hi));
      continue;
    }
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_permute2x128_si256(lo, hi, 0x20)));
    _mm256_storeu_si256(out + 1,
                        _mm256_add_epi32(_mm256_loadu_si256(out + 1), _mm256_permute2x128_si256(lo, hi, 0x31)));
  }
}

// A window holds eight samples, enough for frames up to four samples above its lowest: four
// frames while three steps stay below four samples and the fraction of the first, two while one
// step is four samples at most.
constexpr int64_t WINDOW_STEP = (4 * 65536) / 3;
constexpr int64_t PAIR_STEP = 4 * 65536;

// Blocks read through windows where that stays inside the sample, through gathers elsewhere.
template <Read R, bool RAMP, bool HALVES, Fetch F>
ZEV_AVX2 inline void mixWindowed(const Span& s, Lanes& l, int32_t blocks) {
  // A window reaches three samples past its lowest frame's position, which must stay inside the
  // guard values: frames at length - 4 or below. Going forward they come first, going backward last.
  constexpr bool SPLIT = F == Fetch::Pairs;
  const int64_t lastSafe = (int64_t{s.length} - 4) * 65536 + 0xFFFF;
  const int64_t step = l.step;
  if (step >= 0) {
    const int64_t safe = l.at > lastSafe ? 0 : step == 0 ? s.n : (lastSafe - l.at) / step + 1;
    const auto windowed = static_cast<int32_t>(std::min<int64_t>(safe, s.n) / 8);
    mixBlocks<R, RAMP, F, HALVES, SPLIT>(s, l, windowed);
    mixBlocks<R, RAMP, Fetch::Gather, HALVES, SPLIT>(s, l, blocks - windowed);
  } else {
    const int64_t unsafe = l.at <= lastSafe ? 0 : (l.at - lastSafe - 1) / -step + 1;
    const auto gathered = static_cast<int32_t>(std::min<int64_t>((unsafe + 7) / 8, blocks));
    mixBlocks<R, RAMP, Fetch::Gather, HALVES, SPLIT>(s, l, gathered);
    mixBlocks<R, RAMP, F, HALVES, SPLIT>(s, l, blocks - gathered);
  }
}

// The lanes of a span's first block, each reading the frame `order` gives it.
template <bool RAMP>
ZEV_AVX2 inline Lanes firstLanes(const Span& s, __m256i order) {
  const __m256i j = _mm256_add_epi32(order, _mm256_set1_epi32(1));
  __m256i f = _mm256_add_epi32(_mm256_set1_epi32(s.f), _mm256_mullo_epi32(order, _mm256_set1_epi32(s.df)));
  __m256i p = _mm256_add_epi32(_mm256_set1_epi32(s.p), _mm256_mullo_epi32(order, _mm256_set1_epi32(s.dp)));
  p = _mm256_add_epi32(p, _mm256_srai_epi32(f, 16));
  f = _mm256_and_si256(f, _mm256_set1_epi32(0xFFFF));
  return Lanes{p,
               f,
               _mm256_set1_epi32(8 * s.df),
               _mm256_set1_epi32(8 * s.dp),
               int64_t{s.p} * 65536 + s.f,
               int64_t{s.dp} * 65536 + s.df,
               j,
               RampLanes(RAMP ? s.volume : Ramp{0, 0, 1}, j),
               RampLanes(RAMP ? s.pan : Ramp{0, 0, 1}, j),
               s.mix};
}

template <Read R, bool RAMP, bool HALVES>
ZEV_AVX2 void mixSpanBlocks(const Span& s) {
  const int32_t blocks = s.n / 8;
  const int64_t step = int64_t{s.dp} * 65536 + s.df;
  const int64_t size = step < 0 ? -step : step;
  if (size <= WINDOW_STEP) {
    Lanes l = firstLanes<RAMP>(s, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    mixWindowed<R, RAMP, HALVES, Fetch::Window>(s, l, blocks);
  } else {
    Lanes l = firstLanes<RAMP>(s, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    if (size <= PAIR_STEP)
      mixWindowed<R, RAMP, HALVES, Fetch::Pairs>(s, l, blocks);
    else
      mixBlocks<R, RAMP, Fetch::Gather, HALVES, true>(s, l, blocks);
  }
  if (s.n > 8 * blocks) mixFrames<R, RAMP>(skip<RAMP>(s, 8 * blocks));
}

template <Read R, bool RAMP>
ZEV_AVX2 void mixFramesAvx2(const Span& s) {
  if (!RAMP && s.left >= 0 && s.left <= 65534 && s.right >= 0 && s.right <= 65534)
    mixSpanBlocks<R, false, true>(s);
  else
    mixSpanBlocks<R, RAMP, false>(s);
}

#endif

using SpanMixer = void (*)(const Span&);

template <Read R, bool RAMP, bool VECTORS>
constexpr SpanMixer spanMixer() {
#if defined(ZEV_MUSIC_AVX2)
  if constexpr (VECTORS) return mixFramesAvx2<R, RAMP>;
#endif
  return mixFrames<R, RAMP>;
}

constexpr int64_t NEVER = std::numeric_limits<int64_t>::max();

template <Read R, bool RAMP, bool ARP, bool VECTORS, Loop L, bool MIX>
ZEV_INLINE void walk(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  int32_t p = c.position;
  int32_t f = c.positionFraction;
  uint32_t mode = c.loopMode;
  int32_t si = c.stepInteger;
  int32_t sf = c.stepFraction;
  const int32_t loopStart = c.loopStart, loopEnd = c.loopEnd, loopLength = c.loopLength;
  const int32_t sampleLength = c.sampleLength;
  Span span{c.sampleData, sampleLength, nullptr, 0, 0, 0, 0, 0, 0, 0, {0, 0, VOLUME_RAMP}, {0, 0, PAN_RAMP}};
  if constexpr (MIX && !RAMP) gainsOf(c.finalVolume, c.finalPan, span.left, span.right);
  span.volume = {c.currentVolume, c.finalVolume, VOLUME_RAMP};
  span.pan = {c.currentPan, c.finalPan, PAN_RAMP};
  constexpr SpanMixer mixer = spanMixer<R, RAMP, VECTORS>();
  constexpr SpanMixer steadyMixer = spanMixer<R, false, VECTORS>();
  int32_t counter = c.arpeggio.counter;
  int32_t stepIndex = c.arpeggio.stepIndex;
  int32_t* mix = d.mixBuffer + 2 * static_cast<std::ptrdiff_t>(offset);

  for (int32_t done = 0; done < count;) {
    const bool backward = L == Loop::PingPong && (mode & LOOP_BACKWARD);
    const int64_t step = int64_t{si} * 65536 + sf;
    const int64_t at = int64_t{p} * 65536 + f;
    int64_t n = count - done;
    // The arpeggio steps after the frame that brings its counter to the step length.
    if constexpr (ARP) {
      const int64_t untilStep = int64_t{d.arpeggioStepSamples} - counter;
      if (untilStep < n) n = untilStep < 1 ? 1 : untilStep;
    }
    // Frames up to and including the one whose advance reaches the loop's end (going backward:
    // falls below its start) or the sample's end; a frame is always read before that test.
    int64_t toEdge;
    if (backward) {
      const int64_t room = at - int64_t{loopStart} * 65536;
      toEdge = room < 0 ? 1 : step == 0 ? NEVER : room / step + 1;
    } else {
      const int64_t room = int64_t{L == Loop::None ? sampleLength : loopEnd} * 65536 - at;
      toEdge = room <= 0 ? 1 : step == 0 ? NEVER : (room + step - 1) / step;
    }
    const bool reachesEdge = toEdge <= n;
    if (reachesEdge) n = toEdge;

    if constexpr (MIX) {
      span.mix = mix + 2 * static_cast<std::ptrdiff_t>(done);
      span.n = static_cast<int32_t>(n);
      span.p = p;
      span.f = f;
      span.dp = backward ? -si : si;
      span.df = backward ? -sf : sf;
      if constexpr (RAMP) {
        // Once volume and pan have arrived, the gains stay fixed for the rest of the slice.
        const int64_t ramping = std::max(span.volume.frames(), span.pan.frames());
        if (ramping < n) {
          if (ramping > 0) {
            span.n = static_cast<int32_t>(ramping);
            mixer(span);
          }
          Span steady = skip<true>(span, static_cast<int32_t>(ramping));
          steady.n = static_cast<int32_t>(n - ramping);
          gainsOf(c.finalVolume, c.finalPan, steady.left, steady.right);
          steadyMixer(steady);
        } else {
          mixer(span);
        }
        span.volume.from = span.volume.after(n);
        span.pan.from = span.pan.after(n);
      } else {
        mixer(span);
      }
    }
    const int64_t moved = backward ? at - n * step : at + n * step;
    p = static_cast<int32_t>(moved >> 16);
    f = static_cast<int32_t>(moved & 0xFFFF);
    done += static_cast<int32_t>(n);

    if (reachesEdge) {
      if constexpr (L == Loop::PingPong) {
        reflect(p, f, mode, loopStart, loopEnd, loopLength);
      } else if constexpr (L == Loop::Forward) {
        wrap(p, loopEnd, loopLength);
      } else {
        // The frame that ran out of sample stops the channel before its arpeggio count.
        c.keyFlags = 0;
        if constexpr (ARP) counter += static_cast<int32_t>(n) - 1;
        break;
      }
    }
    if constexpr (ARP) {
      counter += static_cast<int32_t>(n);
      if (counter >= d.arpeggioStepSamples) {
        stepIndex = stepIndex >= 2 ? 0 : stepIndex + 1;
        c.arpeggio.stepIndex = stepIndex;
        pitchToStep(c);
        si = c.stepInteger;
        sf = c.stepFraction;
        counter = 0;
      }
    }
  }
  c.position = p;
  c.positionFraction = static_cast<uint16_t>(f);
  c.loopMode = mode;
  if constexpr (MIX && RAMP) {
    c.currentVolume = span.volume.from;
    c.currentPan = span.pan.from;
  }
  if constexpr (ARP) {
    c.arpeggio.counter = counter;
    c.arpeggio.stepIndex = stepIndex;
  }
}

template <Read R, bool RAMP, bool ARP, bool VECTORS, bool MIX>
ZEV_INLINE void walkLoop(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  if (c.loopMode & LOOP_PING_PONG) {
    walk<R, RAMP, ARP, VECTORS, Loop::PingPong, MIX>(d, c, offset, count);
  } else if (c.loopMode & LOOP_FORWARD) {
    walk<R, RAMP, ARP, VECTORS, Loop::Forward, MIX>(d, c, offset, count);
  } else {
    walk<R, RAMP, ARP, VECTORS, Loop::None, MIX>(d, c, offset, count);
  }
}

template <Read R, bool RAMP, bool ARP, bool VECTORS>
ZEV_INLINE int32_t renderVoiceBody(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  if (c.sampleData == nullptr) return 0;
  if (!normalisePosition(c)) return 0;
  const bool silent = RAMP ? c.finalVolume < 1 && c.currentVolume < 1 : c.finalVolume < 1;
  if (silent) {
    // The silent walk never reads the data, so the interpolation does not matter.
    walkLoop<Read::Nearest, false, ARP, false, false>(d, c, offset, count);
  } else {
    walkLoop<R, RAMP, ARP, VECTORS, true>(d, c, offset, count);
  }
  return c.finalVolume > 0 ? 1 : 0;
}

template <Read R, bool RAMP, bool ARP>
int32_t renderFrames(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  return renderVoiceBody<R, RAMP, ARP, false>(d, c, offset, count);
}

#if defined(ZEV_MUSIC_AVX2)
template <Read R, bool RAMP, bool ARP>
ZEV_AVX2 int32_t renderVectors(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  return renderVoiceBody<R, RAMP, ARP, true>(d, c, offset, count);
}
#endif

template <Read R, bool RAMP, bool ARP, bool VECTORS>
constexpr ChannelRenderer renderVoice() {
#if defined(ZEV_MUSIC_AVX2)
  if constexpr (VECTORS) return renderVectors<R, RAMP, ARP>;
#endif
  return renderFrames<R, RAMP, ARP>;
}

template <bool ARP, bool VECTORS>
ChannelRenderer rendererFor(int32_t mode) {
  switch (mode) {
    case 1:
      return renderVoice<Read::Linear, false, ARP, VECTORS>();
    case 2:
      return renderVoice<Read::LateLinear, false, ARP, VECTORS>();
    case 3:
      return renderVoice<Read::Cubic, false, ARP, VECTORS>();
    case 7:
      return renderVoice<Read::Cubic, true, ARP, VECTORS>();
    default:
      return renderVoice<Read::Nearest, false, ARP, VECTORS>();
  }
}

bool vectorsAvailable() {
#if defined(ZEV_MUSIC_AVX2)
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return available;
#else
  return false;
#endif
}

}  // namespace

ChannelRenderer plainRenderer(int32_t mode, bool vectors) {
  return vectors && vectorsAvailable() ? rendererFor<false, true>(mode) : rendererFor<false, false>(mode);
}
ChannelRenderer arpeggioRenderer(int32_t mode, bool vectors) {
  return vectors && vectorsAvailable() ? rendererFor<true, true>(mode) : rendererFor<true, false>(mode);
}

}  // namespace zev
