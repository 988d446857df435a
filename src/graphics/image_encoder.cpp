/*
 * Turns an 8-bit picture into the bytes of a complete image file. encodeImage copies the values,
 * inverts them if asked, looks for a uniform border and hands over to encodeImageWithMargins,
 * which cuts the picture down to its inner area, has it coded and wraps the result in chunks.
 * Before coding, orderPixels flattens the inner area into one sequence, so the run and match
 * coders know nothing of rows and a run may cross a row end.
 */
#include "graphics/image_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/endian.h"
#include "common/status.h"

namespace zev {
namespace {

constexpr int32_t MAX_SIDE = 32767;

uint32_t varintLength(uint32_t v) {
  uint32_t n = 1;
  while (v >>= 7) ++n;
  return n;
}

// Splits v into 7-bit groups, lowest first, and writes them back to front with the high bit on all
// but the last. So 300, which is 2 * 128 + 44, becomes 0x82 0x2C. Five groups cover 32 bits, and 0
// still gives one byte.
void putVarint(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n-- > 0) out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

struct Area {
  int32_t left, top, width, height;
};

// The inner area's values in the order the chunk codes them. Serpentine rows alternate by their
// row number in the whole picture, not within the inner area.
std::vector<uint8_t> orderPixels(const uint8_t* pixels, int32_t width, const Area& a, bool serpentine) {
  std::vector<uint8_t> seq;
  seq.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
  for (int32_t y = a.top; y < a.top + a.height; ++y) {
    const uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + a.left;
    if (serpentine && (y & 1)) {
      for (int32_t x = a.width - 1; x >= 0; --x) seq.push_back(row[x]);
    } else {
      seq.insert(seq.end(), row, row + a.width);
    }
  }
  return seq;
}

struct Run {
  uint8_t colour;
  uint32_t length;
};

std::vector<Run> runsOf(const std::vector<uint8_t>& seq) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < seq.size();) {
    std::size_t j = i + 1;
    while (j < seq.size() && seq[j] == seq[i]) ++j;
    runs.push_back({seq[i], static_cast<uint32_t>(j - i)});
    i = j;
  }
  return runs;
}

// Escape form: a run costs the escape byte, its colour and its length; shorter runs are cheaper
// as single pixels, except in the escape colour itself, which can only be coded as a run. The
// escape byte is the colour for which that costs least.
std::vector<uint8_t> encodeEscape(const std::vector<uint8_t>& seq) {
  std::vector<uint8_t> data;
  if (seq.empty()) return data;
  const std::vector<Run> runs = runsOf(seq);
  // extra[c] is what choosing c as the escape byte would add. A single pixel of c would need 3
  // bytes instead of 1, adding 2; a run of 3 or more adds nothing, and an unused colour stays at
  // 0.
  std::array<uint64_t, 256> extra{};
  for (const Run& r : runs) {
    const uint32_t asRun = 2 + varintLength(r.length);
    extra[r.colour] += asRun - std::min(r.length, asRun);
  }
  const auto escape = static_cast<uint8_t>(std::min_element(extra.begin(), extra.end()) - extra.begin());
  data.push_back(escape);
  for (const Run& r : runs) {
    const uint32_t asRun = 2 + varintLength(r.length);
    // Outside the escape colour, a run of 3 would cost 3 bytes either way and stays as single
    // pixels; from 4 on the coded form is shorter.
    if (r.colour == escape || asRun < r.length) {
      data.push_back(escape);
      data.push_back(r.colour);
      putVarint(data, r.length);
    } else {
      data.insert(data.end(), r.length, r.colour);
    }
  }
  return data;
}

// Doubled form: two equal neighbours always start a run, so every run of two or more is one.
std::vector<uint8_t> encodeDoubled(const std::vector<uint8_t>& seq) {
  std::vector<uint8_t> data;
  for (const Run& r : runsOf(seq)) {
    data.push_back(r.colour);
    if (r.length > 1) {
      data.push_back(r.colour);
      putVarint(data, r.length);
    }
  }
  return data;
}

// Back-references: greedy, taking at each point whichever of a single pixel, a run or the longest
// earlier match saves most; every token is followed by one literal pixel while pixels remain.
std::vector<uint8_t> encodeBackReferences(const std::vector<uint8_t>& seq) {
  // Distances beyond WINDOW are not tried, CHAIN bounds the work per position, and MAX_COPY is the
  // most the one-byte copy length can hold.
  constexpr std::size_t WINDOW = 1u << 16;
  constexpr int CHAIN = 64;
  constexpr std::size_t MAX_COPY = 255;
  constexpr std::size_t HASH_SIZE = 1u << 16;
  std::vector<uint8_t> data;
  const std::size_t total = seq.size();
  if (total == 0) return data;

  // head holds the newest position for each hash and previous links it to the next older one, with
  // -1 as the end. Walking a chain therefore only increases the distance, which is why the search
  // can stop at the first one beyond WINDOW.
  std::vector<int64_t> head(HASH_SIZE, -1);
  std::vector<int64_t> previous(total, -1);
  // 32-bit arithmetic, so the same picture codes the same on every platform.
  auto hashAt = [&](std::size_t i) -> std::size_t {
    const uint32_t key = (uint32_t{seq[i]} << 16) | (uint32_t{seq[i + 1]} << 8) | seq[i + 2];
    return (key * 2654435761u) >> 16;
  };
  std::size_t inserted = 0;
  // Also enters the positions a run or copy has jumped over, so later matches can start inside
  // them. Only positions before the current one are entered, which keeps each distance at 1 or
  // more.
  auto insertBefore = [&](std::size_t limit) {
    for (; inserted < limit; ++inserted) {
      if (inserted + 2 >= total) continue;
      const std::size_t h = hashAt(inserted);
      previous[inserted] = head[h];
      head[h] = static_cast<int64_t>(inserted);
    }
  };

  std::size_t i = 0;
  while (i < total) {
    insertBefore(i);
    std::size_t run = 1;
    while (i + run < total && seq[i + run] == seq[i]) ++run;

    std::size_t bestLength = 0, bestDistance = 0;
    // n may grow past d, so that the source overlaps the pixels being coded: after one 5, distance
    // 1 and length 9 stand for nine more. A later candidate must be strictly longer, so the
    // nearest of equal matches is kept.
    auto tryDistance = [&](std::size_t d) {
      std::size_t n = 0;
      while (n < MAX_COPY && i + n < total && seq[i + n] == seq[i + n - d]) ++n;
      if (n > bestLength) {
        bestLength = n;
        bestDistance = d;
      }
    };
    if (i >= 1) tryDistance(1);
    if (i + 2 < total) {
      int chain = 0;
      for (int64_t c = head[hashAt(i)]; c >= 0 && chain < CHAIN; c = previous[static_cast<std::size_t>(c)], ++chain) {
        const std::size_t d = i - static_cast<std::size_t>(c);
        if (d > WINDOW) break;
        if (d > 1) tryDistance(d);
      }
    }

    // A gain is the pixels covered minus the bytes of the token. A run of 10 gives 10 - 2 - 1 = 7,
    // a copy of 5 from distance 300 gives 5 - 1 - 2 = 2, and a literal gives 1 - 2 = -1, the value
    // both must beat.
    const int64_t runGain = static_cast<int64_t>(run) - 2 - varintLength(static_cast<uint32_t>(run));
    const int64_t copyGain =
        bestLength ? static_cast<int64_t>(bestLength) - 1 - varintLength(static_cast<uint32_t>(bestDistance)) : INT64_MIN;
    if (copyGain >= runGain && copyGain > -1) {
      // The distance comes first and also tells the token kinds apart: it is at least 1, so its
      // first byte can be neither PIXA_LITERAL nor PIXA_RUN. A distance of 128, for example,
      // starts with 0x81.
      putVarint(data, static_cast<uint32_t>(bestDistance));
      data.push_back(static_cast<uint8_t>(bestLength));
      i += bestLength;
    } else if (runGain > -1) {
      data.push_back(PIXA_RUN);
      data.push_back(seq[i]);
      putVarint(data, static_cast<uint32_t>(run));
      i += run;
    } else {
      data.push_back(PIXA_LITERAL);
      data.push_back(seq[i]);
      i += 1;
    }
    // This pixel has no tag of its own, so leaving it out would shift the meaning of the bytes
    // after it.
    if (i < total) data.push_back(seq[i++]);
  }
  return data;
}

void putChunk(std::vector<uint8_t>& payload, const char* tag, const std::vector<uint8_t>& data) {
  const std::size_t at = payload.size();
  payload.resize(at + IMAGE_CHUNK_HEADER);
  std::memcpy(payload.data() + at, tag, 4);
  writeBe32(payload.data() + at + 4, static_cast<uint32_t>(data.size()));
  payload.insert(payload.end(), data.begin(), data.end());
}

struct Coded {
  const char* tag;
  uint16_t runMode;
  std::vector<uint8_t> data;
};

// PIX5 and AUTO must be resolved by codeSmallest first; here they would fall to the default and
// come out as PIXA.
Coded codeAs(ImageCoding coding, const uint8_t* pixels, int32_t width, const Area& a) {
  switch (coding) {
    case ImageCoding::PIX1_ESCAPE:
      return {"PIX1", 0, encodeEscape(orderPixels(pixels, width, a, false))};
    case ImageCoding::PIX1_DOUBLED:
      return {"PIX1", IMAGE_RUN_DOUBLED, encodeDoubled(orderPixels(pixels, width, a, false))};
    case ImageCoding::PIX5_ESCAPE:
      return {"PIX5", 0, encodeEscape(orderPixels(pixels, width, a, true))};
    case ImageCoding::PIX5_DOUBLED:
      return {"PIX5", IMAGE_RUN_DOUBLED, encodeDoubled(orderPixels(pixels, width, a, true))};
    default:
      return {"PIXA", 0, encodeBackReferences(orderPixels(pixels, width, a, true))};
  }
}

Coded codeSmallest(ImageCoding coding, const uint8_t* pixels, int32_t width, const Area& a) {
  static constexpr ImageCoding SERPENTINE[] = {ImageCoding::PIX5_ESCAPE, ImageCoding::PIX5_DOUBLED};
  static constexpr ImageCoding ALL[] = {ImageCoding::PIX1_ESCAPE, ImageCoding::PIX1_DOUBLED,
                                        ImageCoding::PIX5_ESCAPE, ImageCoding::PIX5_DOUBLED,
                                        ImageCoding::PIXA};
  if (coding != ImageCoding::PIX5 && coding != ImageCoding::AUTO) return codeAs(coding, pixels, width, a);
  std::span<const ImageCoding> choices = coding == ImageCoding::PIX5 ? std::span<const ImageCoding>(SERPENTINE)
                                                                     : std::span<const ImageCoding>(ALL);
  Coded best = codeAs(choices[0], pixels, width, a);
  for (std::size_t k = 1; k < choices.size(); ++k) {
    Coded next = codeAs(choices[k], pixels, width, a);
    // The strict comparison keeps the earlier entry on a tie, so the order of the lists above is
    // part of what fixes the output.
    if (next.data.size() < best.data.size()) best = std::move(next);
  }
  return best;
}

}  // namespace

// A border side is a full row or column and so contains two corners, which is why only the corner
// colours need trying. Width and height must be at least 1; fill may be null.
Margins findUniformBorder(const uint8_t* pixels, int32_t width, int32_t height, uint8_t* fill) {
  const auto at = [&](int32_t x, int32_t y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  };
  std::array<uint8_t, 4> corners = {at(0, 0), at(width - 1, 0), at(0, height - 1), at(width - 1, height - 1)};
  std::sort(corners.begin(), corners.end());

  Margins best;
  uint8_t bestColour = corners[0];
  int64_t bestInner = int64_t{width} * height;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const uint8_t c = corners[k];
    if (k > 0 && c == corners[k - 1]) continue;
    auto rowIs = [&](int32_t y) {
      for (int32_t x = 0; x < width; ++x)
        if (at(x, y) != c) return false;
      return true;
    };
    auto columnIs = [&](int32_t x) {
      for (int32_t y = 0; y < height; ++y)
        if (at(x, y) != c) return false;
      return true;
    };
    Margins m;
    while (m.top < height && rowIs(m.top)) ++m.top;
    if (m.top == height) {  // one colour throughout: nothing left to code
      if (fill) *fill = c;
      return m;
    }
    // Some pixel differs from c, so these stop before meeting the opposite side.
    while (rowIs(height - 1 - m.bottom)) ++m.bottom;
    while (columnIs(m.left)) ++m.left;
    while (columnIs(width - 1 - m.right)) ++m.right;
    const int64_t inner = int64_t{width - m.left - m.right} * (height - m.top - m.bottom);
    if (inner < bestInner) {
      bestInner = inner;
      best = m;
      bestColour = c;
    }
  }
  if (fill) *fill = bestColour;
  return best;
}

int32_t encodeImageWithMargins(const uint8_t* pixels, int32_t width, int32_t height,
                               ImageCoding coding, const Margins* margins, uint8_t fill,
                               std::vector<uint8_t>& out) {
  out.clear();
  if (!pixels || width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
    return STATUS_BAD_PARAMETER;
  Margins m;
  if (margins) {
    if (margins->left < 0 || margins->top < 0 || margins->right < 0 || margins->bottom < 0)
      return STATUS_BAD_PARAMETER;
    // Clipping each margin alone still lets a pair exceed its side: width 10 with left 8 and right
    // 7 leaves -5, which the max below turns into an empty area.
    m.left = std::min(margins->left, width);
    m.right = std::min(margins->right, width);
    m.top = std::min(margins->top, height);
    m.bottom = std::min(margins->bottom, height);
  }
  const Area area{m.left, m.top, std::max(0, width - m.left - m.right),
                  std::max(0, height - m.top - m.bottom)};
  const Coded coded = codeSmallest(coding, pixels, width, area);

  std::vector<uint8_t> payload(IMAGE_PAYLOAD_SKIP, 0);
  std::vector<uint8_t> info(IMAGE_INFO_SIZE);
  writeBe16(info.data(), static_cast<uint16_t>(width));
  writeBe16(info.data() + 2, static_cast<uint16_t>(height));
  writeBe16(info.data() + 4, coded.runMode);
  putChunk(payload, "IINF", info);
  if (margins) {
    std::vector<uint8_t> border{fill};
    // The file order is top, left, bottom, right, unlike the field order of Margins.
    putVarint(border, static_cast<uint32_t>(m.top));
    putVarint(border, static_cast<uint32_t>(m.left));
    putVarint(border, static_cast<uint32_t>(m.bottom));
    putVarint(border, static_cast<uint32_t>(m.right));
    putChunk(payload, "MGIN", border);
  }
  // The pixel chunk goes last: nothing follows its tokens, so no decoder looks past them.
  putChunk(payload, coded.tag, coded.data);

  out.resize(8);
  std::memcpy(out.data(), IMAGE_SIGNATURE, 4);
  writeBe32(out.data() + 4, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return STATUS_OK;
}

int32_t encodeImage(const uint8_t* pixels, int32_t width, int32_t height,
                    const ImageEncoding& options, std::vector<uint8_t>& out) {
  out.clear();
  // Checked before encodeImageWithMargins does so again, because the copy below already reads
  // width * height values.
  if (!pixels || width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
    return STATUS_BAD_PARAMETER;
  std::vector<uint8_t> values(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (options.invert)
    for (uint8_t& v : values) v = static_cast<uint8_t>(255 - v);
  if (!options.findMargins)
    return encodeImageWithMargins(values.data(), width, height, options.coding, nullptr, 0, out);
  uint8_t fill = 0;
  const Margins m = findUniformBorder(values.data(), width, height, &fill);
  // Without a border the MGIN chunk is left out, saving 13 bytes: 8 of header, the colour and four
  // one-byte zeros.
  const bool any = m.left || m.top || m.right || m.bottom;
  return encodeImageWithMargins(values.data(), width, height, options.coding, any ? &m : nullptr,
                                fill, out);
}

}  // namespace zev
