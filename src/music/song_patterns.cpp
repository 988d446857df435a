// The two pattern encodings: the compact event stream (PCT0) and the packed record planes (PCT1).
#include "common/endian.h"
#include "common/memory.h"
#include "common/status.h"
#include "music/song_chunks.h"

namespace zev {

namespace {
// A channel delta in its shortest form never begins with 0x80, as that byte would only add seven
// leading zero bits, so the value is free to end a group.
constexpr uint8_t GROUP_END = 0x80;
constexpr uint8_t EVENTS_END = 0xFF;
// Single-byte dictionary indices stop at 0xFD, because 0xFE and 0xFF are markers here.
constexpr uint8_t CODE_FOLLOWS = 0xFE;
// The tokens 1 to 254 in between are back-reference distances.
constexpr uint8_t TOKEN_RUN = 0xFF;
constexpr uint8_t TOKEN_LITERAL = 0x00;
constexpr int32_t PLANES = 10;
}  // namespace

// Record 0 is a zeroed entry ahead of the events, so a successful empty stream yields written = 1.
// The bytes 05 02 03 07 FF 80 add one event: time 5, channel 2, code dictionary[3], parameter 7.
// On failure, written still counts the records stored so far.
int32_t decodeCompactPattern(std::span<const uint8_t> data, const ChunkContext& context,
                             SongEvent* records, int32_t capacity, int32_t& written) {
  written = 0;
  if (capacity < 1) return STATUS_BAD_PARAMETER;
  records[written++] = SongEvent{nullptr, 0, 0, 0, 0};
  uint32_t time = 0;
  std::size_t at = 0;
  while (at < data.size()) {
    uint32_t delta;
    if (!readUnsignedNumber(data, at, delta)) return STATUS_BAD_PARAMETER;
    // Time runs on from group to group, while the channel sum restarts at zero in each.
    time += delta;
    uint32_t channel = 0;
    for (;;) {
      if (at >= data.size()) return STATUS_BAD_PARAMETER;
      // Test for the marker before parsing: readUnsignedNumber would take 0x80 as a continued
      // number and swallow the next byte.
      if (data[at] == GROUP_END) {
        ++at;
        break;
      }
      uint32_t channelDelta;
      if (!readUnsignedNumber(data, at, channelDelta)) return STATUS_BAD_PARAMETER;
      channel += channelDelta;
      for (;;) {
        if (at >= data.size()) return STATUS_BAD_PARAMETER;
        uint8_t e = data[at++];
        if (e == EVENTS_END) break;
        int32_t code;
        if (e == CODE_FOLLOWS) {
          uint32_t value;
          if (!readUnsignedNumber(data, at, value)) return STATUS_BAD_PARAMETER;
          code = static_cast<int32_t>(value);
        } else {
          if (e >= context.dictionaryCount) return STATUS_BAD_PARAMETER;
          code = context.dictionary[e];
        }
        int32_t parameter;
        if (!readSignedNumber(data, at, parameter)) return STATUS_BAD_PARAMETER;
        if (written >= capacity) return STATUS_BAD_PARAMETER;
        records[written++] = SongEvent{nullptr, static_cast<int32_t>(time),
                                       static_cast<int32_t>(channel), code, parameter};
      }
    }
  }
  return STATUS_OK;
}

// Example: 00 07 stores 7, 01 03 copies three bytes from distance 1, and FF 02 09 stores two
// nines, giving 7 7 7 7 9 9.
int32_t unpackPatternBytes(std::span<const uint8_t> data, uint8_t* out, std::size_t capacity,
                           std::size_t& written) {
  written = 0;
  std::size_t at = 0;
  while (at < data.size()) {
    uint8_t token = data[at++];
    if (token == TOKEN_RUN) {
      if (data.size() - at < 2) return STATUS_BAD_PARAMETER;
      std::size_t count = data[at];
      uint8_t value = data[at + 1];
      at += 2;
      // Since written never passes capacity, subtracting cannot wrap, whereas written + count
      // might.
      if (capacity - written < count) return STATUS_BAD_PARAMETER;
      for (std::size_t i = 0; i < count; ++i) out[written++] = value;
    } else if (token == TOKEN_LITERAL) {
      if (at >= data.size() || written >= capacity) return STATUS_BAD_PARAMETER;
      out[written++] = data[at++];
    } else {
      if (at >= data.size()) return STATUS_BAD_PARAMETER;
      std::size_t distance = token;
      std::size_t length = data[at++];
      // A distance beyond written would read before the start of out.
      if (distance > written || capacity - written < length) return STATUS_BAD_PARAMETER;
      // Byte by byte, so that a copy may repeat what it has just written.
      for (std::size_t i = 0; i < length; ++i, ++written) out[written] = out[written - distance];
    }
  }
  return STATUS_OK;
}

// Unpacks into a temporary buffer, then gathers each record from ten planes holding its bytes,
// high byte first within each field. The record count is the unpacked length divided by ten;
// leftover bytes are ignored.
int32_t decodePackedPattern(std::span<const uint8_t> data, SongEvent* records, int32_t capacity,
                            int32_t& written) {
  written = 0;
  // No token yields more than 255 bytes for its two or three, which bounds the output too.
  std::size_t room = static_cast<std::size_t>(capacity) * PLANES + (PLANES - 1);
  // The densest token makes 255 bytes from two, or 127.5 per input byte, so a factor of 128 is
  // enough.
  if (room > data.size() * 128) room = data.size() * 128;
  auto* bytes = static_cast<uint8_t*>(allocZeroed(room));
  if (bytes == nullptr) return STATUS_NO_MEMORY;
  std::size_t unpacked = 0;
  int32_t status = unpackPatternBytes(data, bytes, room, unpacked);
  std::size_t n = unpacked / PLANES;
  if (status == STATUS_OK && n > static_cast<std::size_t>(capacity)) status = STATUS_BAD_PARAMETER;
  if (status == STATUS_OK) {
    const uint8_t* plane[PLANES];
    // With n = 2 the planes start at 0, 2, 4 and so on, so record 1 takes its time from bytes 1, 3
    // and 5.
    for (int32_t k = 0; k < PLANES; ++k) plane[k] = bytes + static_cast<std::size_t>(k) * n;
    for (std::size_t i = 0; i < n; ++i) {
      SongEvent& r = records[i];
      r.next = nullptr;
      r.time = (plane[0][i] << 16) | (plane[1][i] << 8) | plane[2][i];
      r.channel = plane[3][i];
      r.code = (plane[4][i] << 8) | plane[5][i];
      uint8_t parameter[4] = {plane[6][i], plane[7][i], plane[8][i], plane[9][i]};
      r.parameter = static_cast<int32_t>(readBe32(parameter));
    }
    written = static_cast<int32_t>(n);
  }
  // Success and decoding errors both leave through here, so the buffer is freed once; after an
  // error written is still 0.
  freeZeroed(bytes);
  return status;
}

}  // namespace zev
