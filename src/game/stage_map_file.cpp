/*
 * Decodes a stage map, from a file or from memory, into a sequence of section numbers and the
 * sections' cells, and tells how a cell code looks and is coloured at a given stage. Both ways in
 * fill a Source and share one decoder, which reads forward through the header, the packed sequence
 * and then the sections, so the order of the reads is the file format. Packed data is expanded and
 * compared with its stored check value before it is used. The look-ups at the end keep no state.
 */
#include "game/stage_map_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/endian.h"
#include "common/status.h"
#include "files/file_layer.h"
#include "game/map_compression.h"

namespace zev {
namespace {

// The most one compressed byte can expand to (a four-byte long run gives 65535 bytes); a section
// claiming more cells than its data could ever give is rejected before anything is allocated.
constexpr uint64_t MAX_EXPANSION = 16384;
constexpr std::size_t READ_BLOCK = 65536;

// Where the file's bytes come from: an open file or a buffer.
struct Source {
  // An invalid handle, the default, makes the readers take from bytes instead.
  FileHandle file = INVALID_FILE;
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
};

int32_t readFixed(Source& source, uint8_t* out, std::size_t count) {
  if (source.file == INVALID_FILE) {
    // The position never passes the size, so this subtraction cannot wrap, whereas adding a large
    // count to the position could.
    if (source.bytes.size() - source.at < count) return STATUS_READ_FAILED;
    std::memcpy(out, source.bytes.data() + source.at, count);
    source.at += count;
    return STATUS_OK;
  }
  uint32_t got = fileRead(source.file, static_cast<uint32_t>(count), out);
  if (source.file.status != 0 || got != count) return STATUS_READ_FAILED;
  return STATUS_OK;
}

// Reads count bytes into out. From a file the buffer grows block by block, so a size field
// claiming far more than the file holds costs no more memory than the file itself.
int32_t readBlock(Source& source, uint64_t count, std::vector<uint8_t>& out) {
  out.clear();
  if (source.file == INVALID_FILE) {
    if (source.bytes.size() - source.at < count) return STATUS_READ_FAILED;
    out.assign(source.bytes.begin() + static_cast<std::ptrdiff_t>(source.at),
               source.bytes.begin() + static_cast<std::ptrdiff_t>(source.at + count));
    source.at += static_cast<std::size_t>(count);
    return STATUS_OK;
  }
  while (out.size() < count) {
    std::size_t part = static_cast<std::size_t>(std::min<uint64_t>(READ_BLOCK, count - out.size()));
    std::size_t old = out.size();
    out.resize(old + part);
    uint32_t got = fileRead(source.file, static_cast<uint32_t>(part), out.data() + old);
    if (source.file.status != 0 || got != part) return STATUS_READ_FAILED;
  }
  return STATUS_OK;
}

// An escape followed by 7 gives -7, the mark setMapMode looks for when it goes back; an escape
// followed by 0 gives plain 0, which carries no mark. Reading stops at length entries even when
// bytes remain, and fewer entries than length are accepted.
int32_t decodeSequence(std::span<const uint8_t> plain, int32_t length, std::vector<int16_t>& sequence) {
  sequence.clear();
  std::size_t at = 0;
  while (static_cast<int64_t>(sequence.size()) < length && at < plain.size()) {
    uint8_t b = plain[at++];
    if (b == SEQUENCE_RESTART_ESCAPE) {
      // An escape with nothing after it ends the data; it names no section.
      if (at == plain.size()) break;
      sequence.push_back(static_cast<int16_t>(-static_cast<int16_t>(plain[at++])));
    } else {
      sequence.push_back(b);
    }
  }
  // A sequence that gives no entry at all leaves the map nothing to play.
  return sequence.empty() ? STATUS_BAD_PARAMETER : STATUS_OK;
}

int32_t decodeSection(Source& source, MapSection& section) {
  uint8_t header[MAP_SECTION_HEADER_SIZE];
  int32_t status = readFixed(source, header, sizeof header);
  if (status != STATUS_OK) return status;
  uint32_t packedSize = readBe32(header);
  section.id = readBe16(header + 4);
  section.width = readBe16(header + 6);
  section.height = readBe16(header + 8);
  uint32_t check = readBe32(header + 10);

  std::vector<uint8_t> packed;
  status = readBlock(source, packedSize, packed);
  if (status != STATUS_OK) return status;

  uint64_t cellCount = uint64_t{section.width} * section.height;
  // The packed bytes have been read by now, so the limit rests on data that exists: 10 of them
  // allow at most 163840 cells.
  if (cellCount > uint64_t{packedSize} * MAX_EXPANSION) return STATUS_BAD_PARAMETER;
  section.cells.assign(static_cast<std::size_t>(cellCount), 0);
  std::size_t written = 0;
  status = decompressMapData(packed, section.cells, written);
  if (status != STATUS_OK) return status;
  // A section has to fill its grid exactly; fewer bytes would leave zero cells at the end.
  if (written != cellCount) return STATUS_BAD_PARAMETER;
  if (mapCheckValue(section.cells) != check) return STATUS_BAD_PARAMETER;
  return STATUS_OK;
}

int32_t decode(Source& source, StageMap& result) {
  uint8_t header[STAGE_MAP_HEADER_SIZE];
  int32_t status = readFixed(source, header, sizeof header);
  if (status != STATUS_OK) return status;
  if (std::memcmp(header, STAGE_MAP_MAGIC, sizeof STAGE_MAP_MAGIC) != 0) return STATUS_BAD_FORMAT;
  uint32_t sectionCount = readBe32(header + 8);
  auto length = static_cast<int32_t>(readBe32(header + 12));
  // A stored length of 0x80000000 or more turns negative in the cast and is refused here together
  // with 0.
  if (length < 1) return STATUS_NO_PLACE;
  uint32_t packedSize = readBe32(header + 16);
  uint32_t check = readBe32(header + 20);

  std::vector<uint8_t> packed;
  status = readBlock(source, packedSize, packed);
  if (status != STATUS_OK) return status;
  // The sequence may expand to at most twice its compressed size.
  std::vector<uint8_t> plain(std::size_t{packedSize} * 2);
  std::size_t written = 0;
  status = decompressMapData(packed, plain, written);
  if (status != STATUS_OK) return status;
  // The check value covers the bytes written, not the spare room behind them.
  plain.resize(written);
  if (mapCheckValue(plain) != check) return STATUS_BAD_PARAMETER;
  status = decodeSequence(plain, length, result.sequence);
  if (status != STATUS_OK) return status;

  // Every sequence entry falls back to the first section, so a map must have one.
  if (sectionCount == 0) return STATUS_BAD_FORMAT;
  // The count sizes no allocation: one that is too high runs out of input and ends in
  // STATUS_READ_FAILED.
  for (uint32_t s = 0; s < sectionCount; ++s) {
    MapSection section;
    status = decodeSection(source, section);
    if (status != STATUS_OK) return status;
    result.sections.push_back(std::move(section));
  }
  return STATUS_OK;
}

// Decodes into a local map and moves it out on success, so a failure leaves the caller's map as it
// was. Running out of memory becomes a status here, which also lets loadStageMap reach its
// fileClose.
int32_t decodeGuarded(Source& source, StageMap& map) {
  StageMap result;
  int32_t status;
  try {
    status = decode(source, result);
  } catch (const std::bad_alloc&) {
    status = STATUS_NO_MEMORY;
  } catch (const std::length_error&) {
    status = STATUS_NO_MEMORY;
  }
  if (status == STATUS_OK) map = std::move(result);
  return status;
}

}  // namespace

int32_t loadStageMap(StageMap& map, const char* path) {
  Source source;
  source.file = fileOpen(path, FILE_READ);
  if (source.file == INVALID_FILE) return source.file.status;
  int32_t status = decodeGuarded(source, map);
  fileClose(source.file);
  return status;
}

int32_t decodeStageMap(std::span<const uint8_t> bytes, StageMap& map) {
  Source source;
  source.bytes = bytes;
  return decodeGuarded(source, map);
}

// Restart entries are negative, so the sign is dropped: -7 and 7 name the same section. The first
// of several sections with one id wins, an unknown id gives the first section, and null comes back
// for a map without sections.
const MapSection* findMapSection(const StageMap& map, int32_t entry) {
  int32_t id = std::abs(entry);
  for (const MapSection& section : map.sections)
    if (section.id == id) return &section;
  return map.sections.empty() ? nullptr : &map.sections.front();
}

// Cells lie row after row: with a width of 10, row 2 and column 3 is index 23. Positions outside
// the section read as empty.
uint8_t sectionCell(const MapSection& section, int32_t row, int32_t column) {
  if (row < 0 || column < 0 || row >= section.height || column >= section.width) return 0;
  std::size_t index = static_cast<std::size_t>(row) * section.width + static_cast<std::size_t>(column);
  return index < section.cells.size() ? section.cells[index] : 0;
}

CellLook cellLook(uint8_t code) {
  static constexpr uint8_t BLOCK_GLYPHS[5] = {148, 149, 151, 152, 147};
  if (code > MAX_CELL_CODE) code = MAX_CELL_CODE;
  if (code == 0) return {CellKind::EMPTY, 0, 0, 0};
  if (code <= 2) return {CellKind::SCENERY, 144, static_cast<int8_t>(code), 0};
  if (code <= 5) return {CellKind::SCENERY, 153, static_cast<int8_t>(code), 0};
  if (code <= 8) return {CellKind::SCENERY, 0, 0, 0};
  if (code == 9) return {CellKind::RUBBLE, 154, 0, 0};
  if (code <= 14) return {CellKind::BLOCK, BLOCK_GLYPHS[code - 10], 0, 0};
  if (code <= 19) return {CellKind::HARD_BLOCK, BLOCK_GLYPHS[code - 15], FIXED_COLOUR, 64};
  // Codes 20 to 24 repeat the glyphs and slots of codes 1 to 5 (22 gives slot 3, like code 3), so
  // an unopened bonus cell looks like scenery.
  if (code <= 21) return {CellKind::BONUS, 144, static_cast<int8_t>(code - 19), 0};
  if (code <= 24) return {CellKind::BONUS, 153, static_cast<int8_t>(code - 19), 0};
  if (code == 25) return {CellKind::SLOW_TURRET, 150, FIXED_COLOUR, 177};
  if (code == 26) return {CellKind::FAST_TURRET, 150, FIXED_COLOUR, 177};
  return {CellKind::TARGET, 150, 0, 0};
}

// Stage 5 gives n - 1 = 4: slot 0 is 198, slots 1 and 2 move to their second entries, 46 and 89,
// and slot 5 to 170. Hidden mode counts 18 stages further, so hidden stage 1 takes the colours of
// stage 19. Stages below 1 count as 1.
LevelColours levelColours(int32_t stage, bool hidden) {
  static constexpr uint8_t SLOT1[8] = {118, 46, 113, 118, 48, 119, 118, 83};
  static constexpr uint8_t SLOT2[8] = {160, 89, 156, 160, 91, 161, 160, 126};
  static constexpr uint8_t SLOT5[8] = {169, 170, 205, 175, 206, 176, 211, 212};
  static constexpr uint8_t DEFAULT[16] = {236, 129, 235, 140, 198, 147, 249, 138,
                                          128, 246, 248, 145, 218, 201, 213, 212};
  int64_t n = stage < 1 ? 1 : stage;
  if (hidden) n += 18;
  LevelColours colours{};
  colours.slot[0] = DEFAULT[(n - 1) % 16];
  colours.slot[1] = SLOT1[((n - 1) / 4) % 8];
  colours.slot[2] = SLOT2[((n - 1) / 4) % 8];
  colours.slot[3] = 83;
  colours.slot[4] = 126;
  colours.slot[5] = SLOT5[((n - 1) / 3) % 8];
  return colours;
}

uint8_t cellColour(uint8_t code, const LevelColours& colours) {
  CellLook look = cellLook(code);
  if (look.kind == CellKind::EMPTY) return 0;
  // FIXED_COLOUR is a mark, not a slot number, so it has to be caught before the table is indexed.
  if (look.slot == FIXED_COLOUR) return look.colour;
  return colours.slot[look.slot];
}

}  // namespace zev
