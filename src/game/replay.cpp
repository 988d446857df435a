/*
 * Turns a Replay into bytes and back: a header of big-endian fields, one record of varying length
 * per frame, and a CRC over everything before it. A frame record spends bytes on buttons, clock
 * and audio answers only when there is something to store. encodeReplay and decodeReplay have to
 * stay mirror images, since both carry a running clock from frame to frame and share the offsets
 * and flags below. Decoding fills a separate Replay and hands it over after the last check, so a
 * failed load leaves the caller's object as it was.
 */
#include "game/replay.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "common/crc32.h"
#include "common/endian.h"
#include "common/status.h"
#include "files/file_layer.h"

namespace zev {
namespace {

// Bits of a frame's lead byte. Left and up with a button held gives 0x01 | 0x04 | 0x40 = 0x45. The
// optional parts follow it in the order buttons, clock, answers.
constexpr uint8_t STICK_X = 0x03;     // 1 left, 2 right
constexpr uint8_t STICK_Y = 0x0C;     // 4 up, 8 down
constexpr uint8_t CLOCK_MOVED = 0x10;
constexpr uint8_t HAS_ANSWERS = 0x20;
constexpr uint8_t HAS_BUTTONS = 0x40;
constexpr uint8_t RESERVED = 0x80;

// Where the parts of a version 2 header lie.
constexpr std::size_t RULES_AT = REPLAY_V1_HEADER_SIZE;
constexpr std::size_t RECORD_AT = RULES_AT + REPLAY_RULES_SIZE;
// The record's 8 bytes are score (4), level (2), character (1) and flags (1).
constexpr std::size_t START_AT = RECORD_AT + 8;
// The start takes one byte; the three after it have to be 0.
constexpr std::size_t BACKUP_AT = START_AT + 4;
constexpr std::size_t CREDIT_AT = BACKUP_AT + BACKUP_FILE_SIZE;
// Stops the build when a part changes size and REPLAY_HEADER_SIZE does not follow.
static_assert(CREDIT_AT + CREDIT_START_SIZE == REPLAY_HEADER_SIZE);

constexpr uint8_t RECORD_ENDED = 0x01;
constexpr uint8_t RECORD_RANKED = 0x02;

void putCheck(uint8_t* at, const RulesCheck& c) {
  writeBe32(at, c.size);
  writeBe32(at + 4, c.crc);
}
RulesCheck getCheck(const uint8_t* at) { return {readBe32(at), readBe32(at + 4)}; }

}  // namespace

void encodeRules(const RulesIdentity& rules, uint8_t* out) {
  std::memcpy(out, rules.version.data(), RULES_VERSION_SIZE);
  // Each check takes 8 bytes, size then CRC, so the four fill bytes 32 to 63; decodeRules reads
  // the same offsets.
  putCheck(out + 32, rules.archive);
  putCheck(out + 40, rules.stageMap);
  putCheck(out + 48, rules.song);
  putCheck(out + 56, rules.demo);
}

RulesIdentity decodeRules(const uint8_t* in) {
  RulesIdentity rules;
  std::memcpy(rules.version.data(), in, RULES_VERSION_SIZE);
  rules.archive = getCheck(in + 32);
  rules.stageMap = getCheck(in + 40);
  rules.song = getCheck(in + 48);
  rules.demo = getCheck(in + 56);
  return rules;
}

namespace {

// Expects out to be zero-filled. A record that has not ended and a credit part without TITLE_FIRE
// are skipped here, and decodeV2Header refuses them unless they are all 0.
void encodeV2Header(const Replay& replay, uint8_t* out) {
  encodeRules(replay.rules, out + RULES_AT);
  const ReplayRecord& r = replay.record;
  if (r.ended) {
    writeBe32(out + RECORD_AT, r.score);
    writeBe16(out + RECORD_AT + 4, static_cast<uint16_t>(r.level));
    out[RECORD_AT + 6] = r.character;
    out[RECORD_AT + 7] = static_cast<uint8_t>(RECORD_ENDED | (r.ranked ? RECORD_RANKED : 0));
  }
  out[START_AT] = static_cast<uint8_t>(replay.start);
  encodeBackupData(replay.backup, std::span<uint8_t, BACKUP_FILE_SIZE>(out + BACKUP_AT, BACKUP_FILE_SIZE));
  if (replay.start == ReplayStart::TITLE_FIRE) {
    uint8_t credit[CREDIT_START_SIZE];
    encodeCreditStart(replay.credit, credit);
    std::memcpy(out + CREDIT_AT, credit, CREDIT_START_SIZE);
  }
}

// False for a header whose parts do not add up.
bool decodeV2Header(std::span<const uint8_t> bytes, Replay& out) {
  const uint8_t* at = bytes.data();
  out.hasRules = true;
  out.rules = decodeRules(at + RULES_AT);
  const uint8_t recordFlags = at[RECORD_AT + 7];
  if (recordFlags & ~(RECORD_ENDED | RECORD_RANKED)) return false;
  out.record.ended = recordFlags & RECORD_ENDED;
  out.record.ranked = recordFlags & RECORD_RANKED;
  out.record.score = readBe32(at + RECORD_AT);
  out.record.level = static_cast<int16_t>(readBe16(at + RECORD_AT + 4));
  out.record.character = at[RECORD_AT + 6];
  if (!out.record.ended && (out.record.ranked || out.record.score || out.record.level || out.record.character))
    return false;
  // The range is checked before the cast, so start can only become a value up to TITLE_FIRE.
  if (at[START_AT] > static_cast<uint8_t>(ReplayStart::TITLE_FIRE) || at[START_AT + 1] || at[START_AT + 2] ||
      at[START_AT + 3])
    return false;
  out.start = static_cast<ReplayStart>(at[START_AT]);
  if (decodeBackupData(bytes.subspan(BACKUP_AT, BACKUP_FILE_SIZE), out.backup) != 0) return false;
  out.backup.newScoreRank = out.backup.newLevelRank = -1;
  uint8_t credit[CREDIT_START_SIZE];
  std::memcpy(credit, at + CREDIT_AT, CREDIT_START_SIZE);
  if (out.start == ReplayStart::TITLE_FIRE) return decodeCreditStart(credit, out.credit);
  for (uint8_t b : credit)
    if (b) return false;
  return true;
}

// Seven bits at a time, lowest first, with the top bit set on every byte but the last: 300 becomes
// AC 02.
void putVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// Reading past the end gives 0 and sets ended instead of failing at once. Whoever reads has to
// look at ended before using the values.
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

// Folds the sign into bit 0, so that small steps either way stay short as varints: 0, -1, 1, -2
// become 0, 1, 2, 3, and -64 to 63 fit one byte.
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
  // The first frame's clock goes into the header, high half first, so that frame itself never
  // needs CLOCK_MOVED.
  const int64_t firstClock = replay.frames.empty() ? 0 : replay.frames.front().clockSeconds;
  writeBe32(out.data() + 24, static_cast<uint32_t>(static_cast<uint64_t>(firstClock) >> 32));
  writeBe32(out.data() + 28, static_cast<uint32_t>(firstClock));
  std::memcpy(out.data() + 40, replay.settings.data(), REPLAY_SETTINGS_SIZE);
  encodeV2Header(replay, out.data());

  int64_t clock = firstClock;
  for (const ReplayFrame& f : replay.frames) {
    // Only the stick's direction is kept, not its size: any negative value comes back as -1 and
    // any positive one as 1.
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
      // One byte per eight answers, lowest bits first: 10 answers take 2 bytes.
      for (int32_t i = 0; i < count; i += 8) out.push_back(static_cast<uint8_t>(f.answers.bits >> i));
    }
  }
  uint8_t check[4];
  writeBe32(check, crc32(out));
  out.insert(out.end(), check, check + 4);
  return out;
}

int32_t decodeReplay(std::span<const uint8_t> bytes, Replay& replay) {
  // With four to seven bytes a wrong magic can already be told from a file cut short; with fewer,
  // only the shortness is certain.
  if (bytes.size() < 8) return bytes.size() >= 4 && std::memcmp(bytes.data(), REPLAY_MAGIC, 4) != 0 ? STATUS_BAD_FORMAT : STATUS_READ_FAILED;
  if (std::memcmp(bytes.data(), REPLAY_MAGIC, 4) != 0) return STATUS_BAD_FORMAT;
  const uint16_t version = readBe16(bytes.data() + 4);
  if (version == 0) return STATUS_BAD_FORMAT;
  if (version > REPLAY_VERSION) return STATUS_UNSUPPORTED;
  const uint32_t headerSize = readBe16(bytes.data() + 6);
  // A header longer than expected is accepted: the frames are read from headerSize on, and the
  // extra bytes count only towards the CRC.
  if (headerSize < (version == 1 ? REPLAY_V1_HEADER_SIZE : REPLAY_HEADER_SIZE)) return STATUS_BAD_FORMAT;
  if (bytes.size() < headerSize + 4) return STATUS_READ_FAILED;
  const std::span<const uint8_t> body = bytes.first(bytes.size() - 4);
  const uint32_t frames = readBe32(bytes.data() + 8);
  // Every frame takes at least its lead byte, so a count above the bytes left is false. This also
  // bounds the reserve below. The size test before it keeps the subtraction from going below 0.
  if (frames > REPLAY_MAX_FRAMES || frames > body.size() - headerSize) return STATUS_BAD_FORMAT;

  Replay result;
  result.version = version;
  if (version >= 2 && !decodeV2Header(bytes, result)) return STATUS_BAD_FORMAT;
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
    // Both bits of a stick pair together would mean left and right, or up and down, at once, which
    // encodeReplay never writes.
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
      // Bits beyond the count have to be 0: with count 3, bits 0x0F fail because 0x0F >> 3 is 1.
      if (count < MAX_AUDIO_ANSWERS && (f.answers.bits >> count) != 0) return r.ended ? STATUS_READ_FAILED : STATUS_BAD_FORMAT;
    }
    // Tested before the push, so a frame completed with the Reader's zeros is never kept.
    if (r.ended) return STATUS_READ_FAILED;
    result.frames.push_back(f);
  }
  if (r.at != body.size()) return STATUS_BAD_FORMAT;
  // Compared last, so STATUS_BAD_PARAMETER means that the structure read through but the content
  // differs. Damage that breaks the structure is reported by the earlier tests.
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

void setRulesVersion(RulesIdentity& rules, const char* version) {
  rules.version.fill('\0');
  // Stops one short of the array, so the last byte stays 0 and a longer version text is cut.
  // version must not be null.
  for (std::size_t i = 0; i + 1 < RULES_VERSION_SIZE && version[i]; ++i) rules.version[i] = version[i];
}

std::string rulesText(const RulesIdentity& rules) {
  std::string version;
  // Bounded by the array and not by a terminator, because decodeRules copies the version bytes as
  // they stand and they may hold no 0.
  for (char c : rules.version) {
    if (c == '\0') break;
    version += c >= 0x20 && c < 0x7F ? c : '?';
  }
  std::string text = version.empty() ? "no version" : version;
  const std::pair<const char*, const RulesCheck*> checks[] = {
      {"zev.dat", &rules.archive}, {"zev.map", &rules.stageMap}, {"zev.ixm", &rules.song}, {"demo", &rules.demo}};
  for (const auto& [name, check] : checks) {
    // The longest part, a seven-letter name with a ten-digit size, takes 40 characters.
    char part[64];
    std::snprintf(part, sizeof part, "; %s %u bytes, CRC %08x", name, check->size, check->crc);
    text += part;
  }
  return text;
}

// Worded for what decodeReplay means by each status; other failures that loadReplay passes on from
// reading the file get the default text.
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
