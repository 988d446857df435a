// The channel renderers: resample one channel's sample into the 32-bit stereo mix buffer. One
// template covers every mode; the interpolation, the gain ramp, the arpeggio and the loop kind
// are fixed per instance so that the frame loop carries no decisions it does not need.
#include "music/music_driver.h"

namespace zev {

namespace {

enum class Read { Nearest, Linear, LateLinear, Cubic };
enum class Loop { None, Forward, PingPong };

int32_t clampPan(int32_t pan) { return pan < -4096 ? -4096 : pan > 4096 ? 4096 : pan; }

int32_t toward(int32_t value, int32_t target, int32_t most) {
  const int64_t gap = int64_t{target} - value;
  if (gap > most) return value + most;
  if (gap < -most) return value - most;
  return target;
}

// i / 3 rounded to the nearest, the value of the thirds table, without the table's memory
// traffic: a third never ends in a half, and floor((i + 1) / 3) is that rounding.
inline int32_t third(int32_t i) { return (i + 1 + 3 * 65536) / 3 - 65536; }

template <Read R>
inline int32_t readSample(const int16_t* s, int32_t p, int32_t f) {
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
inline void reflect(int32_t& p, int32_t& f, uint32_t& mode, int32_t start, int32_t end,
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

inline void wrap(int32_t& p, int32_t end, int32_t length) {
  if (p >= end) p -= length * ((p - end) / length + 1);
}

// Brings a position that events placed outside the sample back to where the loop rules would
// have it, so that no read leaves the sample's data. False when the channel stops instead.
bool normalisePosition(SynthChannel& c) {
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

template <Read R, bool RAMP, bool ARP, Loop L, bool MIX>
void walk(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  const int16_t* s = c.sampleData;
  int32_t p = c.position;
  int32_t f = c.positionFraction;
  uint32_t mode = c.loopMode;
  int32_t si = c.stepInteger;
  int32_t sf = c.stepFraction;
  const int32_t loopStart = c.loopStart, loopEnd = c.loopEnd, loopLength = c.loopLength;
  const int32_t sampleLength = c.sampleLength;
  int32_t left = 0, right = 0;
  int32_t currentVolume = c.currentVolume, currentPan = c.currentPan;
  const int32_t finalVolume = c.finalVolume, finalPan = c.finalPan;
  if constexpr (MIX && !RAMP) {
    const int32_t pan = clampPan(finalPan);
    left = ((4096 - pan) * finalVolume) >> 13;
    right = ((4096 + pan) * finalVolume) >> 13;
  }
  int32_t counter = c.arpeggio.counter;
  int32_t stepIndex = c.arpeggio.stepIndex;
  int32_t* mix = d.mixBuffer + 2 * static_cast<std::ptrdiff_t>(offset);

  for (int32_t i = 0; i < count; ++i) {
    if constexpr (MIX) {
      if constexpr (RAMP) {
        currentVolume = toward(currentVolume, finalVolume, 96);
        currentPan = toward(currentPan, finalPan, 16);
        const int32_t pan = clampPan(currentPan);
        left = ((4096 - pan) * currentVolume) >> 13;
        right = ((4096 + pan) * currentVolume) >> 13;
      }
      const int32_t v = readSample<R>(s, p, f);
      mix[2 * i] += (v * left) >> 16;
      mix[2 * i + 1] += (v * right) >> 16;
    }
    // The fraction's carry (or borrow) moves the integer part without a branch: a branch here
    // would be mispredicted on every irregular carry of a fractional step.
    if (L == Loop::PingPong && (mode & LOOP_BACKWARD)) {
      f -= sf;
      p -= si + ((f >> 16) & 1);
      f &= 0xFFFF;
    } else {
      f += sf;
      p += si + (f >> 16);
      f &= 0xFFFF;
    }
    if constexpr (L == Loop::PingPong) {
      reflect(p, f, mode, loopStart, loopEnd, loopLength);
    } else if constexpr (L == Loop::Forward) {
      wrap(p, loopEnd, loopLength);
    } else if (p >= sampleLength) {
      c.keyFlags = 0;
      break;
    }
    if constexpr (ARP) {
      if (++counter >= d.arpeggioStepSamples) {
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
    c.currentVolume = currentVolume;
    c.currentPan = currentPan;
  }
  if constexpr (ARP) {
    c.arpeggio.counter = counter;
    c.arpeggio.stepIndex = stepIndex;
  }
}

template <Read R, bool RAMP, bool ARP, bool MIX>
void walkLoop(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  if (c.loopMode & LOOP_PING_PONG) {
    walk<R, RAMP, ARP, Loop::PingPong, MIX>(d, c, offset, count);
  } else if (c.loopMode & LOOP_FORWARD) {
    walk<R, RAMP, ARP, Loop::Forward, MIX>(d, c, offset, count);
  } else {
    walk<R, RAMP, ARP, Loop::None, MIX>(d, c, offset, count);
  }
}

template <Read R, bool RAMP, bool ARP>
int32_t renderVoice(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  if (c.sampleData == nullptr) return 0;
  if (!normalisePosition(c)) return 0;
  const bool silent = RAMP ? c.finalVolume < 1 && c.currentVolume < 1 : c.finalVolume < 1;
  if (silent) {
    // The silent walk never reads the data, so the interpolation does not matter.
    walkLoop<Read::Nearest, false, ARP, false>(d, c, offset, count);
  } else {
    walkLoop<R, RAMP, ARP, true>(d, c, offset, count);
  }
  return c.finalVolume > 0 ? 1 : 0;
}

template <bool ARP>
ChannelRenderer rendererFor(int32_t mode) {
  switch (mode) {
    case 1:
      return renderVoice<Read::Linear, false, ARP>;
    case 2:
      return renderVoice<Read::LateLinear, false, ARP>;
    case 3:
      return renderVoice<Read::Cubic, false, ARP>;
    case 7:
      return renderVoice<Read::Cubic, true, ARP>;
    default:
      return renderVoice<Read::Nearest, false, ARP>;
  }
}

}  // namespace

ChannelRenderer plainRenderer(int32_t mode) { return rendererFor<false>(mode); }
ChannelRenderer arpeggioRenderer(int32_t mode) { return rendererFor<true>(mode); }

}  // namespace zev
