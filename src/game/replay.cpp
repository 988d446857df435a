#include "game/replay.h"

#include <cstring>

#include "common/endian.h"
#include "common/status.h"
#include "files/file_layer.h"

namespace zev {
namespace {

constexpr uint8_t STICK_X = 0x03;     // 1 left, 2 right
constexpr uint8_t STICK_Y = 0x0C;     // 4 up, 8 down
constexpr uint8_t CLOCK_MOVED = 0x10;
constexpr uint8_t HAS_ANSWERS = 0x20;
constexpr uint8_t HAS_BUTTONS = 0x40;
constexpr uint8_t RESERVED = 0x80;

uint32_t crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

void putVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

struct Reader {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
  bool ended = false;
  uint8_t byte() {
    if (at >= bytes.size()) {
      ended = true;
      return 0;
    }
    return bytes[at++];
  }
  // False for a varint longer than 64 bits.
  bool varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = byte();
      v |= uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) return true;
      if (ended) return true;
    }
    return false;
  }
};

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

}  // namespace

std::vector<uint8_t> encodeReplay(const Replay& replay) {
  std::vector<uint8_t> out(REPLAY_HEADER_SIZE, 0);
  std::memcpy(out.data(), REPLAY_MAGIC, 4);
  writeBe16(out.data() + 4, REPLAY_VERSION);
  writeBe16(out.data() + 6, static_cast<uint16_t>(REPLAY_HEADER_SIZE));
  writeBe32(out.data() + 8, static_cast<uint32_t>(replay.frames.size()));
  writeBe32(out.data() + 12, replay.randomState);
  writeBe32(out.data() + 16, replay.frameCounter);
  writeBe32(out.data() + 20, replay.flags);
  const int64_t firstClock = replay.frames.empty() ? 0 : replay.frames.front().clockSeconds;
  writeBe32(out.data() + 24, static_cast<uint32_t>(static_cast<uint64_t>(firstClock) >> 32));
  writeBe32(out.data() + 28, static_cast<uint32_t>(firstClock));
  std::memcpy(out.data() + 40, replay.settings.data(), REPLAY_SETTINGS_SIZE);

  int64_t clock = firstClock;
  for (const ReplayFrame& f : replay.frames) {
    uint8_t lead = static_cast<uint8_t>((f.stickX < 0 ? 1 : f.stickX > 0 ? 2 : 0) | (f.stickY < 0 ? 4 : f.stickY > 0 ? 8 : 0));
    if (f.clockSeconds != clock) lead |= CLOCK_MOVED;
    if (f.answers.count > 0) lead |= HAS_ANSWERS;
    if (f.buttons) lead |= HAS_BUTTONS;
    out.push_back(lead);
    if (lead & HAS_BUTTONS) out.push_back(f.buttons);
    if (lead & CLOCK_MOVED) putVarint(out, zigzag(f.clockSeconds - clock));
    clock = f.clockSeconds;
    if (lead & HAS_ANSWERS) {
      const int32_t count = f.answers.count > MAX_AUDIO_ANSWERS ? MAX_AUDIO_ANSWERS : f.answers.count;
      out.push_back(static_cast<uint8_t>(count));
      for (int32_t i = 0; i < count; i += 8) out.push_back(static_cast<uint8_t>(f.answers.bits >> i));
    }
  }
  uint8_t check[4];
  writeBe32(check, crc32(out));
  out.insert(out.end(), check, check + 4);
  return out;
}

int32_t decodeReplay(std::span<const uint8_t> bytes, Replay& replay) {
  if (bytes.size() < 8) return bytes.size() >= 4 && std::memcmp(bytes.data(), REPLAY_MAGIC, 4) != 0 ? STATUS_BAD_FORMAT : STATUS_READ_FAILED;
  if (std::memcmp(bytes.data(), REPLAY_MAGIC, 4) != 0) return STATUS_BAD_FORMAT;
  if (readBe16(bytes.data() + 4) != REPLAY_VERSION) return STATUS_UNSUPPORTED;
  const uint32_t headerSize = readBe16(bytes.data() + 6);
  if (headerSize < REPLAY_HEADER_SIZE) return STATUS_BAD_FORMAT;
  if (bytes.size() < headerSize + 4) return STATUS_READ_FAILED;
  const std::span<const uint8_t> body = bytes.first(bytes.size() - 4);
  const uint32_t frames = readBe32(bytes.data() + 8);
  if (frames > REPLAY_MAX_FRAMES || frames > body.size() - headerSize) return STATUS_BAD_FORMAT;

  Replay result;
  result.randomState = readBe32(bytes.data() + 12);
  result.frameCounter = readBe32(bytes.data() + 16);
  result.flags = readBe32(bytes.data() + 20);
  int64_t clock = static_cast<int64_t>((uint64_t{readBe32(bytes.data() + 24)} << 32) | readBe32(bytes.data() + 28));
  std::memcpy(result.settings.data(), bytes.data() + 40, REPLAY_SETTINGS_SIZE);
  result.frames.reserve(frames);

  Reader r{body, headerSize};
  for (uint32_t i = 0; i < frames; ++i) {
    ReplayFrame f;
    const uint8_t lead = r.byte();
    if (lead & RESERVED || (lead & STICK_X) == STICK_X || (lead & STICK_Y) == STICK_Y) return r.ended ? STATUS_READ_FAILED : STATUS_BAD_FORMAT;
    f.stickX = static_cast<int8_t>((lead & 3) == 1 ? -1 : (lead & 3) == 2 ? 1 : 0);
    f.stickY = static_cast<int8_t>((lead & 12) == 4 ? -1 : (lead & 12) == 8 ? 1 : 0);
    if (lead & HAS_BUTTONS) f.buttons = r.byte();
    if (lead & CLOCK_MOVED) {
      uint64_t delta = 0;
      if (!r.varint(delta)) return STATUS_BAD_FORMAT;
      // A clock beyond what 64 bits hold is no clock a game recorded.
      if (__builtin_add_overflow(clock, unzigzag(delta), &clock)) return STATUS_BAD_FORMAT;
    }
    f.clockSeconds = clock;
    if (lead & HAS_ANSWERS) {
      const uint8_t count = r.byte();
      if (count == 0 || count > MAX_AUDIO_ANSWERS) return r.ended ? STATUS_READ_FAILED : STATUS_BAD_FORMAT;
      f.answers.count = count;
      for (int32_t k = 0; k < count; k += 8) f.answers.bits |= uint32_t{r.byte()} << k;
      if (count < MAX_AUDIO_ANSWERS && (f.answers.bits >> count) != 0) return r.ended ? STATUS_READ_FAILED : STATUS_BAD_FORMAT;
    }
    if (r.ended) return STATUS_READ_FAILED;
    result.frames.push_back(f);
  }
  if (r.at != body.size()) return STATUS_BAD_FORMAT;
  if (crc32(body) != readBe32(bytes.data() + body.size())) return STATUS_BAD_PARAMETER;
  replay = std::move(result);
  return STATUS_OK;
}

int32_t saveReplay(const std::string& path, const Replay& replay) {
  const std::vector<uint8_t> bytes = encodeReplay(replay);
  return replaceFileContents(path, bytes);
}

int32_t loadReplay(const std::string& path, Replay& replay) {
  std::vector<uint8_t> bytes;
  const int32_t status = readWholeFile(path, bytes, REPLAY_MAX_BYTES);
  if (status != STATUS_OK) return status;
  return decodeReplay(bytes, replay);
}

const char* replayStatusText(int32_t status) {
  switch (status) {
    case STATUS_OK: return "ok";
    case STATUS_BAD_FORMAT: return "not a replay of this game, or damaged inside";
    case STATUS_UNSUPPORTED: return "made by a later version of the game";
    case STATUS_READ_FAILED: return "cut short";
    case STATUS_BAD_PARAMETER: return "damaged (its check value does not match)";
    default: return "cannot be read";
  }
}

}  // namespace zev
