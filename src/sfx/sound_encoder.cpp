/*
 * Turns interleaved 16-bit samples into a sound file and reports what a reader will get back from
 * it. Both entry points go through encodeInto, which checks the source, writes plain samples or
 * coded blocks, and has settle decode the result. Within a block the channels are coded in order:
 * idealSteps works out the needed values, exactChoices lists settings that could hold them,
 * codeChannel tries one and writeChannel stores the winner. BlockCoder carries the predictor state
 * between blocks, taken from rebuilt values so that encoder and decoder stay in step.
 */
#include "sfx/sound_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/endian.h"
#include "common/status.h"
#include "sfx/sound_codec.h"
#include "sfx/sound_file.h"

namespace zev {
namespace {

struct Choice {
  uint32_t n = 0;
  uint32_t shift = 0;
  int16_t base = 0;
};

// Smallest width whose largest code, 2^n - 1, reaches span: 0 gives 0, 5 gives 3 and 8 gives 4.
uint32_t widthFor(uint64_t span) {
  uint32_t n = 0;
  while (n < 63 && span > (uint64_t{1} << n) - 1) ++n;
  return n;
}

// Unlike plain %, the result is not negative for a positive m: -5 and 4 give -1 + 4 = 3.
int64_t floorMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// Needs a shift of at least 1, since half is built from shift - 1. At shift 2, 6 becomes 8 >> 2 =
// 2 and -6 becomes -4 >> 2 = -1.
int64_t roundedShift(int64_t v, uint32_t shift) {
  int64_t half = int64_t{1} << (shift - 1);
  return (v + half) >> shift;  // arithmetic shift: rounds half up for either sign
}

// At shift 0 the codecs but mid/side keep only the low 16 bits of their sum.
bool wrapsAtShiftZero(uint32_t encoding) { return encoding != ENCODING_DPM2; }

// What value + base each frame would need if every earlier frame came out exactly.
void idealSteps(uint32_t encoding, SoundChannelState st, const int32_t* targets, uint32_t count, int64_t* steps) {
  for (uint32_t i = 0; i < count; ++i) {
    steps[i] = int64_t{targets[i]} - codec::prediction(encoding, st);
    // st is the function's own copy, so running ahead leaves the caller's state untouched.
    st.y2 = st.y1;
    st.y1 = targets[i];
  }
}

// The (width, shift, base) settings that can code these steps exactly, narrowest first.
std::vector<Choice> exactChoices(uint32_t encoding, const int64_t* steps, uint32_t count) {
  std::vector<Choice> out;
  if (count == 0) return {Choice{}};
  for (uint32_t shift = 0; shift < 16; ++shift) {
    if (shift == 0 && wrapsAtShiftZero(encoding)) {
      // Only the low 16 bits count, so the codes may cover a stretch that wraps past the top:
      // the values lie on a circle and the base starts the arc after its widest gap.
      std::vector<uint16_t> values(count);
      for (uint32_t i = 0; i < count; ++i) values[i] = static_cast<uint16_t>(steps[i] & 0xFFFF);
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      // Steps -2 and 1 become 65534 and 1 on the circle. The widest gap, 65533, ends at 65534, so
      // the arc starts there and spans 65536 - 65533 = 3. Two bits suffice, with base -2 and codes
      // 0 and 3.
      uint32_t widest = 0, start = values[0];
      for (std::size_t j = 0; j < values.size(); ++j) {
        uint32_t next = j + 1 < values.size() ? values[j + 1] : values[0] + 65536u;
        if (next - values[j] > widest) {
          widest = next - values[j];
          start = next & 0xFFFF;
        }
      }
      uint32_t n = values.size() == 1 ? 0 : widthFor(65536u - widest);
      if (n <= MAX_CODE_WIDTH) out.push_back({n, 0, codec::wrap16(static_cast<int32_t>(start))});
      continue;
    }
    // A code moves the result by whole units, so all steps must leave the same remainder: 10, 30
    // and 50 do at unit 4, but not at unit 8.
    const int64_t unit = int64_t{1} << shift;
    const int64_t residue = floorMod(steps[0], unit);
    int64_t lo = steps[0], hi = steps[0];
    bool aligned = true;
    for (uint32_t i = 0; i < count && aligned; ++i) {
      aligned = floorMod(steps[i], unit) == residue;
      lo = std::min(lo, steps[i]);
      hi = std::max(hi, steps[i]);
    }
    if (!aligned) continue;
    // Starts at the width the span demands and widens when no base fits, either because the 16-bit
    // limits cut the range or because nothing in it has the right remainder.
    for (uint32_t n = widthFor(static_cast<uint64_t>((hi - lo) >> shift)); n <= MAX_CODE_WIDTH; ++n) {
      // Codes reach 0..2^n-1 at shift 0, and -2^(n-1)..2^(n-1)-1 steps of the unit above it.
      int64_t low = shift == 0 ? 0 : (n ? -(int64_t{1} << (n - 1)) : 0);
      int64_t high = shift == 0 ? (int64_t{1} << n) - 1 : (n ? (int64_t{1} << (n - 1)) - 1 : 0);
      // The top code must reach hi and the bottom code lo. For 10, 30 and 50 at shift 2 the width
      // is 4, codes run -8..7, and the base must lie between 50 - 28 = 22 and 10 + 32 = 42.
      int64_t baseLo = std::max<int64_t>(hi - high * unit, -32768);
      int64_t baseHi = std::min<int64_t>(lo - low * unit, 32767);
      if (baseLo > baseHi) continue;
      // Moves up to the first base with the steps' remainder. 22 already leaves 2 at unit 4, so it
      // stays and the codes are -3, 2 and 7.
      int64_t base = baseLo + floorMod(residue - baseLo, unit);
      if (base > baseHi) continue;
      out.push_back({n, shift, static_cast<int16_t>(base)});
      break;
    }
  }
  // The caller takes the first setting that works, so this order makes it the narrowest. Equal
  // widths keep the smaller shift first.
  std::stable_sort(out.begin(), out.end(), [](const Choice& a, const Choice& b) { return a.n < b.n; });
  return out;
}

// Working storage for one encodeBlocks run. state carries over from block to block, while codes,
// targets and steps are overwritten for each channel.
struct BlockCoder {
  uint32_t encoding = 0;
  uint32_t channels = 0;
  uint32_t blockFrames = 0;
  std::vector<SoundChannelState> state;
  std::vector<int16_t> frames;   // this block as the decoder will rebuild it
  std::vector<uint32_t> codes;   // one channel's codes
  std::vector<int32_t> targets;  // one channel's wanted values
  std::vector<int64_t> steps;
};

// Codes one channel of a block with a setting and runs the decoder's arithmetic over it.
// exact: refuse (false) as soon as a frame cannot come out as its target; otherwise quantise as
// closely as the setting allows and count the codes that had to be limited.
bool codeChannel(BlockCoder& bc, uint32_t k, uint32_t count, const Choice& ch, bool exact,
                 SoundChannelState& st, uint32_t& limited) {
  // On a refusal st and bc.frames may be half updated, so the caller passes a copy of the state
  // and restores the frames.
  const uint32_t n = ch.n;
  const int64_t low = ch.shift == 0 ? 0 : (n ? -(int64_t{1} << (n - 1)) : 0);
  const int64_t high = ch.shift == 0 ? (int64_t{1} << n) - 1 : (n ? (int64_t{1} << (n - 1)) - 1 : 0);
  const uint32_t mask = (1u << n) - 1;
  limited = 0;
  for (uint32_t i = 0; i < bc.blockFrames; ++i) {
    // Frames past the end of the source get code 0, because a block is stored at full length even
    // then.
    uint32_t c = 0;
    int16_t* frame = bc.frames.data() + std::size_t{i} * bc.channels;
    if (i < count) {
      int64_t wanted = int64_t{bc.targets[i]} - codec::prediction(bc.encoding, st) - ch.base;
      if (ch.shift == 0) {
        // Folds the difference into 0..65535 to match the arc from exactChoices: with base 32767,
        // a step of -32768 gives -65535, which becomes code 1.
        if (wrapsAtShiftZero(bc.encoding)) wanted = wanted & 0xFFFF;
        if (wanted < low || wanted > high) {
          if (exact) return false;
          ++limited;
          wanted = std::clamp(wanted, low, high);
        }
        c = static_cast<uint32_t>(wanted);
      } else {
        if (exact && (wanted & ((int64_t{1} << ch.shift) - 1)) != 0) return false;
        int64_t q = exact ? (wanted >> ch.shift) : roundedShift(wanted, ch.shift);
        if (q < low || q > high) {
          if (exact) return false;
          ++limited;
          q = std::clamp(q, low, high);
        }
        c = static_cast<uint32_t>(q) & mask;
      }
    }
    bc.codes[i] = c;
    // Updates the state with the rebuilt value, so the next prediction starts from what the
    // decoder will have.
    codec::applyValue(bc.encoding, k, ch.shift, codec::codeValue(c, n, ch.shift), ch.base, st, frame);
  }
  return true;
}

// Stores a three-byte head, then the codes packed from the top bit down. Width 3 and shift 2 give
// a first byte of 0x32, and 256 frames take 3 * 256 / 8 = 96 code bytes. Width 0 stores the head
// alone.
void writeChannel(std::vector<uint8_t>& file, const BlockCoder& bc, const Choice& ch) {
  file.push_back(static_cast<uint8_t>(ch.n << 4 | ch.shift));
  file.push_back(static_cast<uint8_t>(static_cast<uint16_t>(ch.base) >> 8));
  file.push_back(static_cast<uint8_t>(ch.base));
  std::size_t start = file.size();
  file.resize(start + ch.n * bc.blockFrames / 8, 0);
  uint32_t bit = 0;
  for (uint32_t i = 0; i < bc.blockFrames; ++i) {
    for (uint32_t b = ch.n; b-- > 0; ++bit)
      if ((bc.codes[i] >> b) & 1) file[start + bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  }
}

// Bytes 4 to 7 stay zero until settle writes the length. The rate goes into the upper half of its
// field, so it must fit 16 bits, as validSource ensures.
void writeHeader(std::vector<uint8_t>& file, const PcmAudio& src, uint32_t encoding, uint16_t bits) {
  file.assign(SOUND_HEADER_BYTES, 0);
  writeBe32(file.data(), SOUND_SIGNATURE);
  writeBe32(file.data() + 8, encoding);
  writeBe32(file.data() + 12, src.rate << 16);
  writeBe16(file.data() + 16, bits);
  writeBe16(file.data() + 18, src.channels);
  writeBe32(file.data() + 20, static_cast<uint32_t>(src.samples.size() / src.channels));
}

bool fitsEightBits(const PcmAudio& src) {
  if (src.bits == 8) return true;
  return std::all_of(src.samples.begin(), src.samples.end(), [](int16_t s) { return (s & 0xFF) == 0; });
}

// Codes the whole source with a block codec; with exactOnly, gives up (false) at the first block
// that cannot be exact.
bool encodeBlocks(const PcmAudio& src, uint32_t encoding, uint16_t blockFrames, bool exactOnly, EncodedSound& out,
                  std::vector<int16_t>& planned) {
  const uint32_t channels = src.channels;
  const auto total = static_cast<uint32_t>(src.samples.size() / channels);
  BlockCoder bc;
  bc.encoding = encoding;
  bc.channels = channels;
  bc.blockFrames = blockFrames;
  bc.state.assign(channels, SoundChannelState{});
  bc.frames.assign(std::size_t{blockFrames} * channels, 0);
  bc.codes.assign(blockFrames, 0);
  bc.targets.assign(blockFrames, 0);
  bc.steps.assign(blockFrames, 0);
  std::vector<uint8_t>& file = out.file;
  writeHeader(file, src, encoding, 16);
  file.push_back(static_cast<uint8_t>(blockFrames >> 8));
  file.push_back(static_cast<uint8_t>(blockFrames));
  planned.assign(src.samples.size(), 0);
  out.inexactBlocks = 0;
  for (uint32_t first = 0; first < total; first += blockFrames) {
    const uint32_t count = std::min<uint32_t>(blockFrames, total - first);
    const int16_t* source = src.samples.data() + std::size_t{first} * channels;
    std::fill(bc.frames.begin(), bc.frames.end(), int16_t{0});
    bool blockExact = true;
    for (uint32_t k = 0; k < channels; ++k) {
      for (uint32_t i = 0; i < count; ++i) {
        const int16_t* f = source + std::size_t{i} * channels;
        int32_t t = f[k];
        // Samples 5 and 2 have the mid 7 >> 1 = 3, and if it is rebuilt as 3 the side is 5 - 3 =
        // 2. Channel 0 must be finished for the whole block first, since the side is measured
        // against its rebuilt values.
        if (encoding == ENCODING_DPM2) {
          // Mid first; then the side that turns the rebuilt mid back into the left sample.
          t = k == 0 ? (int32_t{f[0]} + f[1]) >> 1 : f[0] - bc.frames[std::size_t{i} * channels];
        }
        bc.targets[i] = t;
      }
      // Compares the rebuilt samples with what was wanted. For mid/side the first pass can check
      // the mid alone; the second must check both outputs, because the side was aimed at the left
      // sample and the right one merely follows.
      auto matches = [&] {
        for (uint32_t i = 0; i < count; ++i) {
          const int16_t* want = source + std::size_t{i} * channels;
          const int16_t* got = bc.frames.data() + std::size_t{i} * channels;
          if (encoding != ENCODING_DPM2 ? got[k] != want[k]
                                        : (k == 0 ? got[0] != bc.targets[i] : (got[0] != want[0] || got[1] != want[1])))
            return false;
        }
        return true;
      };
      idealSteps(encoding, bc.state[k], bc.targets.data(), count, bc.steps.data());
      bool done = false;
      Choice chosen;
      // Restored before another attempt, which for the side channel also brings back the rebuilt
      // mid its targets were measured from.
      const std::vector<int16_t> before(bc.frames);
      for (const Choice& ch : exactChoices(encoding, bc.steps.data(), count)) {
        SoundChannelState st = bc.state[k];
        uint32_t limited = 0;
        if (codeChannel(bc, k, count, ch, true, st, limited) && matches()) {
          bc.state[k] = st;
          chosen = ch;
          done = true;
          break;
        }
        bc.frames = before;
      }
      if (!done) {
        blockExact = false;
        if (exactOnly) return false;
        // As close as eight bits allow: the finest shift whose codes need no limiting.
        int64_t lo = bc.steps[0], hi = bc.steps[0];
        for (uint32_t i = 0; i < count; ++i) {
          lo = std::min(lo, bc.steps[i]);
          hi = std::max(hi, bc.steps[i]);
        }
        Choice ch{MAX_CODE_WIDTH, 1, 0};
        SoundChannelState st;
        // The steps assume exact earlier frames, so lo and hi are estimates; limited counts what
        // overflowed once rounding errors fed back. Steps from -1000 to 3000 at shift 4 give base
        // (2000 + 16) >> 1 = 1008, and codes -128..127 then reach -1040 to 3040. Shift 15 is
        // accepted whatever the count.
        for (; ch.shift < 16; ++ch.shift) {
          // Codes reach one step further down than up; centre the range with half a step.
          ch.base = static_cast<int16_t>(std::clamp<int64_t>((lo + hi + (int64_t{1} << ch.shift)) >> 1, -32768, 32767));
          bc.frames = before;
          st = bc.state[k];
          uint32_t limited = 0;
          codeChannel(bc, k, count, ch, false, st, limited);
          if (limited == 0 || ch.shift == 15) break;
        }
        bc.state[k] = st;
        chosen = ch;
      }
      writeChannel(file, bc, chosen);
    }
    if (!blockExact) ++out.inexactBlocks;
    std::copy_n(bc.frames.data(), std::size_t{count} * channels, planned.data() + std::size_t{first} * channels);
  }
  return true;
}

// The size limit counts two bytes per sample, as the reader does for 16-bit files, so an accepted
// source is not refused there for its size.
bool validSource(const PcmAudio& src) {
  if (src.channels == 0 || src.channels > MAX_SOUND_CHANNELS || src.samples.empty()) return false;
  if (src.samples.size() % src.channels != 0 || src.rate == 0 || src.rate > 0xFFFF) return false;
  if (src.bits != 8 && src.bits != 16) return false;
  return src.samples.size() / src.channels <= 0xFFFFFFFFu && src.samples.size() * 2 <= MAX_SOUND_BYTES;
}

// Decodes the finished file and fills in what a reader will get back.
int32_t settle(const PcmAudio& src, EncodedSound& out, const std::vector<int16_t>* planned) {
  writeBe32(out.file.data() + 4, static_cast<uint32_t>(out.file.size() - 8));
  Sound sound;
  SoundSource source;
  source.bytes = out.file;
  if (readSound(source, sound) != STATUS_OK) return STATUS_FAILED;
  out.decoded.resize(src.samples.size());
  if (sound.bits == 8) {
    for (std::size_t i = 0; i < out.decoded.size(); ++i)
      out.decoded[i] = static_cast<int16_t>((int32_t{sound.samples[i]} - 128) * 256);
  } else {
    std::memcpy(out.decoded.data(), sound.samples.data(), out.decoded.size() * 2);
  }
  // The encoder's own plan and the reader must agree to the sample.
  if (planned && *planned != out.decoded) return STATUS_FAILED;
  // Measured on what the reader returned, so it also covers PCM, which has no plan to compare.
  out.largestError = 0;
  for (std::size_t i = 0; i < out.decoded.size(); ++i)
    out.largestError = std::max(out.largestError, std::abs(int32_t{out.decoded[i]} - src.samples[i]));
  out.exact = out.largestError == 0;
  return STATUS_OK;
}

// Clears out first and may leave it partly filled on failure. With exactOnly, a block that cannot
// be exact ends as STATUS_BAD_FORMAT, which encodeSmallest treats as a reason to try the next
// candidate.
int32_t encodeInto(const PcmAudio& src, uint32_t encoding, uint16_t blockFrames, bool exactOnly, EncodedSound& out) {
  out = EncodedSound{};
  if (!validSource(src)) return STATUS_BAD_PARAMETER;
  if (!isKnownEncoding(encoding)) return STATUS_BAD_FORMAT;
  out.encoding = encoding;
  if (encoding == ENCODING_PCM) {
    const bool eight = fitsEightBits(src);
    out.bits = eight ? 8 : 16;
    writeHeader(out.file, src, encoding, out.bits);
    for (int16_t s : src.samples) {
      if (eight) {
        out.file.push_back(static_cast<uint8_t>((s >> 8) + 128));
      } else {
        out.file.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        out.file.push_back(static_cast<uint8_t>(s));
      }
    }
    return settle(src, out, nullptr);
  }
  if (blockFrames == 0 || blockFrames % 8 != 0) return STATUS_BAD_PARAMETER;
  if (encoding == ENCODING_DPM2 && src.channels != 2) return STATUS_BAD_PARAMETER;
  out.blockFrames = blockFrames;
  std::vector<int16_t> planned;
  if (!encodeBlocks(src, encoding, blockFrames, exactOnly, out, planned)) return STATUS_BAD_FORMAT;
  return settle(src, out, &planned);
}

}  // namespace

int32_t encodeSound(const PcmAudio& source, uint32_t encoding, uint16_t blockFrames, EncodedSound& out) {
  return encodeInto(source, encoding, blockFrames, false, out);
}

// PCM goes first: it rejects a malformed source at once and sets the size to beat. A candidate
// must be strictly smaller to replace the current result, so ties keep the earlier one.
int32_t encodeSmallest(const PcmAudio& source, uint16_t blockFrames, EncodedSound& out) {
  int32_t status = encodeInto(source, ENCODING_PCM, 0, true, out);
  if (status != STATUS_OK) return status;
  std::vector<uint16_t> lengths;
  if (blockFrames) {
    if (blockFrames % 8 != 0) return STATUS_BAD_PARAMETER;
    lengths.push_back(blockFrames);
  } else {
    lengths.assign(std::begin(CANDIDATE_BLOCK_FRAMES), std::end(CANDIDATE_BLOCK_FRAMES));
  }
  for (uint32_t encoding : {ENCODING_FPCM, ENCODING_FPCM_SUM, ENCODING_DPM1, ENCODING_DPM2}) {
    if (encoding == ENCODING_DPM2 && source.channels != 2) continue;
    for (uint16_t b : lengths) {
      EncodedSound candidate;
      if (encodeInto(source, encoding, b, true, candidate) != STATUS_OK || !candidate.exact) continue;
      if (candidate.file.size() < out.file.size()) out = std::move(candidate);
    }
  }
  return STATUS_OK;
}

}  // namespace zev
