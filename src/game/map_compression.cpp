/*
 * Packs and unpacks the byte streams of the stage map and computes their check value. The
 * compressor walks the data once, weighing at each position a literal, a run and copies of earlier
 * bytes by how many output bytes each saves, and writes the best. The expander reads the records
 * back one by one, checking each against the input left, the output produced and the room
 * remaining. Encoder and expander share the record codes and count limits, so a change to one
 * needs the same change in the other.
 */
#include "game/map_compression.h"

#include <algorithm>

#include "common/status.h"

namespace zev {
namespace {

// The lowest of five consecutive codes reaching up to 0xFF, so a single comparison with it tells
// whether a byte needs escaping.
constexpr uint8_t CODE_LONG_RUN = 0xFB;
constexpr uint8_t CODE_FAR_COPY = 0xFC;
constexpr uint8_t CODE_NEAR_COPY = 0xFD;
constexpr uint8_t CODE_SELF_COPY = 0xFE;
constexpr uint8_t CODE_RUN = 0xFF;

// The largest values that the two-byte and one-byte fields of a record can hold.
constexpr std::size_t MAX_LONG_RUN = 0xFFFF;
constexpr std::size_t MAX_COUNT = 0xFF;
constexpr std::size_t MAX_DISTANCE = 0xFFFF;
// How many earlier places with the same three bytes the compressor tries; keeps the worst case
// linear without hurting the small sections the game uses.
constexpr int MAX_CHAIN = 1024;

int literalCost(uint8_t b) { return b >= CODE_LONG_RUN ? 3 : 1; }

}  // namespace

// On failure written stays 0, though out may already hold the bytes of the records before the bad
// one.
int32_t decompressMapData(std::span<const uint8_t> in, std::span<uint8_t> out, std::size_t& written) {
  written = 0;
  std::size_t at = 0;
  std::size_t produced = 0;
  const std::size_t inSize = in.size();
  const std::size_t capacity = out.size();

  // Subtracting instead of adding cannot wrap, since at does not pass inSize; the room checks on
  // capacity and produced work the same way.
  auto need = [&](std::size_t n) { return inSize - at >= n; };
  auto run = [&](uint8_t value, std::size_t count) {
    if (count == 0) count = 1;
    if (capacity - produced < count) return false;
    for (std::size_t k = 0; k < count; ++k) out[produced++] = value;
    return true;
  };
  auto copy = [&](std::size_t distance, std::size_t count) {
    if (count == 0) count = 1;
    // A larger distance would read before the start of out, and 0 would read a byte not yet
    // produced.
    if (distance == 0 || distance > produced) return false;
    if (capacity - produced < count) return false;
    // Byte by byte from the oldest forward: an overlapping copy repeats what it has just written.
    std::size_t from = produced - distance;
    for (std::size_t k = 0; k < count; ++k) out[produced++] = out[from++];
    return true;
  };

  while (at < inSize) {
    uint8_t lead = in[at++];
    bool ok;
    switch (lead) {
      case CODE_LONG_RUN:
        if (!need(3)) return STATUS_BAD_PARAMETER;
        ok = run(in[at], (std::size_t{in[at + 1]} << 8) | in[at + 2]);
        at += 3;
        break;
      case CODE_FAR_COPY:
        if (!need(3)) return STATUS_BAD_PARAMETER;
        ok = copy((std::size_t{in[at]} << 8) | in[at + 1], in[at + 2]);
        at += 3;
        break;
      case CODE_NEAR_COPY:
        if (!need(2)) return STATUS_BAD_PARAMETER;
        ok = copy(in[at], in[at + 1]);
        at += 2;
        break;
      case CODE_SELF_COPY:
        if (!need(1)) return STATUS_BAD_PARAMETER;
        // One byte serves as both distance and count: after A B, the record 0xFE 2 gives A B A B.
        ok = copy(in[at], in[at]);
        at += 1;
        break;
      case CODE_RUN:
        if (!need(2)) return STATUS_BAD_PARAMETER;
        ok = run(in[at], in[at + 1]);
        at += 2;
        break;
      default:
        // A plain byte goes through run so that it gets the same room check.
        ok = run(lead, 1);
        break;
    }
    if (!ok) return STATUS_BAD_PARAMETER;
  }
  written = produced;
  return STATUS_OK;
}

// Grows to three times the input at worst, when every byte is 0xFB or above.
std::vector<uint8_t> storeMapData(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size());
  for (uint8_t b : data) {
    if (b >= CODE_LONG_RUN) {
      out.insert(out.end(), {CODE_RUN, b, 1});
    } else {
      out.push_back(b);
    }
  }
  return out;
}

std::vector<uint8_t> compressMapData(std::span<const uint8_t> data) {
  const std::size_t size = data.size();
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 16);

  constexpr std::size_t HASH_SIZE = 1 << 14;
  constexpr int32_t NONE = -1;
  std::vector<int32_t> head(HASH_SIZE, NONE);
  std::vector<int32_t> previous(size, NONE);
  // Reads three bytes, so i + 2 must lie inside the data. Different triples may share a hash; the
  // match loop compares the real bytes.
  auto hashAt = [&](std::size_t i) {
    return ((std::size_t{data[i]} << 8) ^ (std::size_t{data[i + 1]} << 4) ^ data[i + 2]) * 2654435761u %
           HASH_SIZE;
  };
  std::size_t hashed = 0;  // positions below this are in the chains
  // Links each position to the previous one with the same hash, newest first. Called with the
  // current position, it enters just the earlier ones, so a match distance is at least 1.
  auto hashUpTo = [&](std::size_t end) {
    for (; hashed < end && hashed + 2 < size; ++hashed) {
      std::size_t h = hashAt(hashed);
      previous[hashed] = head[h];
      head[h] = static_cast<int32_t>(hashed);
    }
  };

  // Prefix sums of literal costs, so the saving of any span is one subtraction.
  std::vector<int64_t> literalSum(size + 1, 0);
  for (std::size_t i = 0; i < size; ++i) literalSum[i + 1] = literalSum[i] + literalCost(data[i]);

  std::size_t i = 0;
  while (i < size) {
    hashUpTo(i);
    enum Kind { LITERAL, RUN, COPY };
    Kind bestKind = LITERAL;
    std::size_t bestLength = 1;
    std::size_t bestDistance = 0;
    int64_t bestSaving = 0;
    // A record must save at least one byte over literals, and equal savings go to the longer span.
    // Three equal plain bytes cost 3 either way and stay literals; four become a run.
    auto consider = [&](Kind kind, std::size_t length, std::size_t distance, int cost) {
      int64_t saving = literalSum[i + length] - literalSum[i] - cost;
      if (saving > bestSaving || (saving == bestSaving && saving > 0 && length > bestLength)) {
        bestKind = kind;
        bestLength = length;
        bestDistance = distance;
        bestSaving = saving;
      }
    };

    std::size_t runLength = 1;
    while (i + runLength < size && runLength < MAX_LONG_RUN && data[i + runLength] == data[i]) ++runLength;
    // At 256 equal plain bytes the long run and the 255-byte run both save 252, and the tie goes
    // to the long one.
    if (runLength > MAX_COUNT) {
      consider(RUN, runLength, 0, 4);
      consider(RUN, MAX_COUNT, 0, 3);
    } else {
      consider(RUN, runLength, 0, 3);
    }

    if (i + 2 < size) {
      int chain = 0;
      for (int32_t j = head[hashAt(i)]; j != NONE && chain < MAX_CHAIN; j = previous[static_cast<std::size_t>(j)], ++chain) {
        std::size_t distance = i - static_cast<std::size_t>(j);
        // The chain leads to ever older positions, so those after this one are farther still.
        if (distance > MAX_DISTANCE) break;
        std::size_t length = 0;
        // The match may extend past i into the bytes being encoded; the expander's forward copy
        // reproduces such an overlap.
        std::size_t limit = std::min(MAX_COUNT, size - i);
        while (length < limit && data[static_cast<std::size_t>(j) + length] == data[i + length]) ++length;
        if (length < 2) continue;
        if (distance <= MAX_COUNT) {
          // The two-byte record copies exactly its distance. With distance 6 and 10 matching plain
          // bytes it saves 4, while the three-byte copy saves 7 and wins.
          if (length >= distance) consider(COPY, distance, distance, 2);
          consider(COPY, length, distance, 3);
        } else {
          consider(COPY, length, distance, 4);
        }
      }
    }

    switch (bestKind) {
      case LITERAL:
        if (literalCost(data[i]) == 1) {
          out.push_back(data[i]);
        } else {
          out.insert(out.end(), {CODE_RUN, data[i], 1});
        }
        break;
      case RUN:
        if (bestLength > MAX_COUNT) {
          out.insert(out.end(), {CODE_LONG_RUN, data[i], static_cast<uint8_t>(bestLength >> 8),
                                 static_cast<uint8_t>(bestLength)});
        } else {
          out.insert(out.end(), {CODE_RUN, data[i], static_cast<uint8_t>(bestLength)});
        }
        break;
      case COPY:
        // The record form is worked out again from distance and length, so these branches must
        // match the costs given to consider.
        if (bestDistance > MAX_COUNT) {
          out.insert(out.end(), {CODE_FAR_COPY, static_cast<uint8_t>(bestDistance >> 8),
                                 static_cast<uint8_t>(bestDistance), static_cast<uint8_t>(bestLength)});
        } else if (bestLength == bestDistance) {
          out.insert(out.end(), {CODE_SELF_COPY, static_cast<uint8_t>(bestDistance)});
        } else {
          out.insert(out.end(), {CODE_NEAR_COPY, static_cast<uint8_t>(bestDistance),
                                 static_cast<uint8_t>(bestLength)});
        }
        break;
    }
    i += bestLength;
  }
  return out;
}

uint32_t mapCheckValue(std::span<const uint8_t> data) {
  uint32_t value = MAP_CHECK_START;
  for (uint8_t b : data) {
    value ^= b;
    for (int bit = 0; bit < 8; ++bit) {
      // The top bit is tested before the shift, which discards it. Empty data returns the start
      // value unchanged.
      bool carry = (value & 0x80000000u) != 0;
      value <<= 1;
      if (carry) value ^= MAP_CHECK_POLYNOMIAL;
    }
  }
  return value;
}

}  // namespace zev
