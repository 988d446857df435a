#pragma once
// The byte-stream compression of the stage map file (sequence and cell data alike) and the
// check value stored beside each stream.
//
// Compressed stream, record by record:
//   0xFB v hi lo   v repeated hi * 256 + lo times
//   0xFC hi lo n   n bytes copied from hi * 256 + lo bytes back in the output
//   0xFD d n       n bytes copied from d bytes back
//   0xFE d         d bytes copied from d bytes back
//   0xFF v n       v repeated n times
//   other          that byte itself
// A count of 0 produces one byte. Copies run from the oldest byte forward, so they may overlap
// their own output. A literal 0xFB to 0xFF is written as a run of length 1.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zev {

// Expands in into out, never writing past out's end. On success returns 0 and sets written to
// the number of bytes produced. Damaged data gives STATUS_BAD_PARAMETER: a record cut short by
// the end of the input, a copy reaching before the start of the output (or from distance 0), or
// output that would not fit into out.
int32_t decompressMapData(std::span<const uint8_t> in, std::span<uint8_t> out, std::size_t& written);

// A deterministic greedy encoding (runs and back-references) that decompressMapData restores
// exactly.
std::vector<uint8_t> compressMapData(std::span<const uint8_t> data);

// The same bytes as literals only (runs of one for 0xFB to 0xFF): never shorter than the data.
std::vector<uint8_t> storeMapData(std::span<const uint8_t> data);

// Check value of decompressed data: starts at 0xFFFFFFFF; per byte XOR the byte, then shift left
// one bit eight times, XORing MAP_CHECK_POLYNOMIAL in whenever the bit shifted out was set.
constexpr uint32_t MAP_CHECK_START = 0xFFFFFFFFu;
constexpr uint32_t MAP_CHECK_POLYNOMIAL = 0x10283A56u;
uint32_t mapCheckValue(std::span<const uint8_t> data);

}  // namespace zev
