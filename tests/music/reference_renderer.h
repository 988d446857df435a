#pragma once
// The channel renderers written the plain way: one frame at a time, the loop rules applied one
// reflection or one subtraction at a time, the cubic with the thirds table. The driver's own
// renderers take shortcuts (spans, vector code); these are what they must equal bit for bit.

#include <cstdint>

#include "music/music_driver.h"

namespace zev::test {

inline int64_t referenceThird(const MusicTables& tables, int64_t i) {
  return tables.thirds[i + THIRDS_OFFSET];
}

// The four-point cubic as its fixed-point steps are written.
inline int32_t referenceCubic(const MusicTables& tables, int32_t a, int32_t b, int32_t c, int32_t d,
                              int32_t f) {
  const int64_t t = f >> 1;
  const int64_t u = (b >> 1) - (c >> 1) + referenceThird(tables, (d >> 1) - (a >> 1));
  const int64_t v = (b - (c >> 1) - (a >> 1)) >> 1;
  const int64_t w = (c - (b >> 1) - referenceThird(tables, a + (d >> 1))) >> 1;
  int64_t y = b + (((w + (((((u * t) >> 16) - v) * t) >> 15)) * t) >> 14);
  return static_cast<int32_t>(y > 32767 ? 32767 : y < -32767 ? -32768 : y);
}

inline int32_t referenceRead(const MusicTables& tables, int32_t mode, const int16_t* s, int64_t p,
                             int32_t f) {
  switch (mode) {
    case 1:
      return s[p] + (((f >> 1) * (s[p + 1] - s[p])) >> 15);
    case 2:
      return f <= 0xC000 ? s[p] : s[p] + (((f - 0xC000) * (s[p + 1] - s[p])) >> 14);
    case 3:
    case 7:
      return referenceCubic(tables, s[p - 1], s[p], s[p + 1], s[p + 2], f);
    default:
      return s[p];
  }
}

struct ReferenceWalk {
  int64_t p;
  int32_t f;
  bool backward;
};

// A ping-pong position folded back one reflection at a time.
inline void referenceReflect(ReferenceWalk& w, int64_t start, int64_t end) {
  for (;;) {
    if (!w.backward && w.p >= end) {
      w.backward = true;
      w.f = 0xFFFF - w.f;
      w.p = 2 * end - w.p - 1;
    } else if (w.backward && w.p < start) {
      w.backward = false;
      w.f = 0xFFFF - w.f;
      w.p = 2 * start - w.p - 1;
    } else {
      return;
    }
  }
}

// One frame's advance and the loop rule; false when a sample without a loop has ended.
inline bool referenceAdvance(ReferenceWalk& w, const SynthChannel& c) {
  const int32_t si = c.stepInteger, sf = c.stepFraction;
  if (w.backward) {
    w.f -= sf;
    if (w.f < 0) {
      w.f += 0x10000;
      --w.p;
    }
    w.p -= si;
  } else {
    w.f += sf;
    if (w.f >= 0x10000) {
      w.f -= 0x10000;
      ++w.p;
    }
    w.p += si;
  }
  if (c.loopMode & LOOP_PING_PONG) {
    referenceReflect(w, c.loopStart, c.loopEnd);
  } else if (c.loopMode & LOOP_FORWARD) {
    while (w.p >= c.loopEnd) w.p -= c.loopLength;
  } else if (w.p >= c.sampleLength) {
    return false;
  }
  return true;
}

inline int32_t referencePan(int32_t pan) { return pan < -4096 ? -4096 : pan > 4096 ? 4096 : pan; }
inline int32_t referenceToward(int32_t value, int32_t target, int32_t most) {
  const int64_t gap = int64_t{target} - value;
  return gap > most ? value + most : gap < -most ? value - most : target;
}
// The gains wrap as the renderers' 32-bit products do.
inline int32_t referenceGain(int32_t pan, int32_t volume, int32_t side) {
  return static_cast<int32_t>(static_cast<uint32_t>(4096 + side * referencePan(pan)) *
                              static_cast<uint32_t>(volume)) >> 13;
}
inline int32_t referenceScale(int32_t v, int32_t gain) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) * static_cast<uint32_t>(gain)) >> 16;
}

template <int32_t MODE, bool ARPEGGIO>
int32_t referenceRenderer(MusicDriver& d, SynthChannel& c, int32_t offset, int32_t count) {
  if (c.sampleData == nullptr) return 0;
  ReferenceWalk w{c.position, c.positionFraction, (c.loopMode & LOOP_BACKWARD) != 0};
  // A position that events put outside the sample goes where the loop rules would take it.
  if (w.p >= c.sampleLength) {
    if (c.loopMode & LOOP_PING_PONG) {
      // Far outside, whole there-and-back periods first: each leaves the position as it was.
      const int64_t period = 2 * int64_t{c.loopLength};
      if (w.p >= c.loopEnd + period) w.p -= (w.p - c.loopEnd) / period * period;
      w.backward = false;
      referenceReflect(w, c.loopStart, c.loopEnd);
    } else if (c.loopMode & LOOP_FORWARD) {
      while (w.p >= c.loopEnd) w.p -= c.loopLength * ((w.p - c.loopEnd) / c.loopLength + 1);
    } else {
      c.keyFlags = 0;
      return 0;
    }
  }
  if (w.p < 0) w = {0, 0, false};

  const bool ramp = MODE == 7;
  const bool silent = ramp ? c.finalVolume < 1 && c.currentVolume < 1 : c.finalVolume < 1;
  int32_t volume = ramp ? c.currentVolume : c.finalVolume;
  int32_t pan = ramp ? c.currentPan : c.finalPan;
  for (int32_t i = 0; i < count; ++i) {
    if (!silent) {
      if (ramp) {
        volume = referenceToward(volume, c.finalVolume, 96);
        pan = referenceToward(pan, c.finalPan, 16);
      }
      const int32_t v = referenceRead(*d.tables, MODE, c.sampleData, w.p, w.f);
      int32_t* frame = d.mixBuffer + 2 * static_cast<std::ptrdiff_t>(offset + i);
      frame[0] += referenceScale(v, referenceGain(pan, volume, -1));
      frame[1] += referenceScale(v, referenceGain(pan, volume, 1));
    }
    if (!referenceAdvance(w, c)) {
      c.keyFlags = 0;
      break;
    }
    if (ARPEGGIO && ++c.arpeggio.counter >= d.arpeggioStepSamples) {
      c.arpeggio.stepIndex = c.arpeggio.stepIndex >= 2 ? 0 : c.arpeggio.stepIndex + 1;
      pitchToStep(c);
      c.arpeggio.counter = 0;
    }
  }
  c.position = static_cast<int32_t>(w.p);
  c.positionFraction = static_cast<uint16_t>(w.f);
  c.loopMode = w.backward ? c.loopMode | LOOP_BACKWARD : c.loopMode & ~LOOP_BACKWARD;
  if (ramp && !silent) {
    c.currentVolume = volume;
    c.currentPan = pan;
  }
  return c.finalVolume > 0 ? 1 : 0;
}

template <bool ARPEGGIO>
ChannelRenderer referenceRendererFor(int32_t mode) {
  switch (mode) {
    case 1: return referenceRenderer<1, ARPEGGIO>;
    case 2: return referenceRenderer<2, ARPEGGIO>;
    case 3: return referenceRenderer<3, ARPEGGIO>;
    case 7: return referenceRenderer<7, ARPEGGIO>;
    default: return referenceRenderer<0, ARPEGGIO>;
  }
}

// Makes the driver mix with the reference renderers of its render mode.
inline void useReferenceRenderers(MusicDriver& d) {
  d.renderPlain = referenceRendererFor<false>(d.renderMode);
  d.renderArpeggio = referenceRendererFor<true>(d.renderMode);
}

}  // namespace zev::test
