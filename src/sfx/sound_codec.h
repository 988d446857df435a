#pragma once
// The arithmetic of the four block codecs, shared by the reader and the encoder so that what the
// encoder plans is exactly what the reader will decode.
//
// Sums run in 32 bits with wrap-around: a file whose unclamped sums run away still decodes the
// same everywhere instead of overflowing.

#include <algorithm>
#include <cstdint>

#include "sfx/sound_file.h"

namespace zev::codec {

inline int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }
inline int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// What the channel's state predicts before the code is added (0 for FPCM).
inline int32_t prediction(uint32_t encoding, const SoundChannelState& st) {
  if (encoding == ENCODING_FPCM) return 0;
  if (encoding == ENCODING_FPCM_SUM) return st.y1;
  return static_cast<int32_t>(2u * static_cast<uint32_t>(st.y1) - static_cast<uint32_t>(st.y2));
}

// The value of code c of width n at shift s: unsigned at shift 0, else sign-extended and shifted.
inline int32_t codeValue(uint32_t c, uint32_t n, uint32_t shift) {
  if (shift == 0) return static_cast<int32_t>(c);
  int32_t signedCode = (n && (c >> (n - 1))) ? static_cast<int32_t>(c) - (1 << n) : static_cast<int32_t>(c);
  return signedCode * (1 << shift);
}

// Applies value v (already decoded from its code) with the block's base to channel k of one
// frame. frame points at the frame's first sample; mid/side writes both samples.
inline void applyValue(uint32_t encoding, uint32_t k, uint32_t shift, int32_t v, int16_t base,
                       SoundChannelState& st, int16_t* frame) {
  const int32_t step = add32(v, base);
  if (encoding == ENCODING_FPCM) {
    frame[k] = shift ? static_cast<int16_t>(clamp16(int64_t{v} + base)) : wrap16(step);
  } else if (encoding == ENCODING_FPCM_SUM) {
    st.y1 = add32(st.y1, step);
    if (shift) st.y1 = clamp16(st.y1);
    frame[k] = wrap16(st.y1);
  } else if (encoding == ENCODING_DPM1) {
    int32_t y = add32(prediction(encoding, st), step);
    if (shift) y = clamp16(y);
    frame[k] = wrap16(y);
    st.y2 = st.y1;
    st.y1 = y;
  } else if (k == 0) {  // mid/side: the mid goes to both samples of the frame
    int32_t d = clamp16(int64_t{prediction(encoding, st)} + step);
    frame[0] = static_cast<int16_t>(d);
    frame[1] = static_cast<int16_t>(d);
    st.y2 = st.y1;
    st.y1 = d;
  } else {  // the side is added to the left sample and taken from the right
    int32_t d = add32(prediction(encoding, st), step);
    frame[0] = static_cast<int16_t>(clamp16(int64_t{frame[0]} + d));
    frame[1] = static_cast<int16_t>(clamp16(int64_t{frame[1]} - d));
    st.y2 = st.y1;
    st.y1 = clamp16(d);
  }
}

}  // namespace zev::codec
