/*
 * Builds stage map files byte by byte in memory and checks what decodeStageMap and loadStageMap
 * make of them, for good files and for spoiled ones. The helpers append big-endian fields and
 * packed data, then patch, cut or splice the result at fixed offsets, so a change in the layout
 * has to be followed in those offsets. Further tests cover section lookup, cell access, colours
 * and cell looks, and the last one holds the built map to rules on its content.
 */
#include "game/stage_map_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "game/map_compression.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

struct SectionLayout {
  uint16_t id;
  uint16_t width;
  uint16_t height;
  Bytes cells;
};

void put32(Bytes& out, uint32_t v) {
  out.resize(out.size() + 4);
  writeBe32(out.data() + out.size() - 4, v);
}
void put16(Bytes& out, uint16_t v) {
  out.resize(out.size() + 2);
  writeBe16(out.data() + out.size() - 2, v);
}

// Packs the cells behind a 14-byte header of packed size, id, width, height and check value. The
// check value covers the plain cells, not the packed bytes, so it tests the result of unpacking.
Bytes section(uint16_t id, uint16_t width, uint16_t height, const Bytes& cells) {
  Bytes out;
  Bytes packed = compressMapData(cells);
  put32(out, static_cast<uint32_t>(packed.size()));
  put16(out, id);
  put16(out, width);
  put16(out, height);
  put32(out, mapCheckValue(cells));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// A map file written field by field, independently of the tool's writer.
Bytes mapFile(const Bytes& sequence, int32_t length, const std::vector<SectionLayout>& sections) {
  Bytes packed = storeMapData(sequence);
  Bytes out = {'Z', 'M', 'A', 'P'};
  put32(out, 0x12345678);  // reserved
  put32(out, static_cast<uint32_t>(sections.size()));
  // This counts decoded entries, not bytes: smallMap() passes four plain bytes but a length of 3,
  // because an escape and its value make one entry.
  put32(out, static_cast<uint32_t>(length));
  put32(out, static_cast<uint32_t>(packed.size()));
  put32(out, mapCheckValue(sequence));
  out.insert(out.end(), packed.begin(), packed.end());
  for (const SectionLayout& s : sections) {
    Bytes record = section(s.id, s.width, s.height, s.cells);
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

Bytes cellsOf(uint16_t width, uint16_t height, uint8_t seed) {
  Bytes cells(std::size_t{width} * height);
  // The remainder keeps the codes within 0 to 29, and the seed shifts the pattern so that sections
  // differ: seed 5 gives 5, 12, 19, 26, 3.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint8_t>((i * 7 + seed) % 30);
  return cells;
}

// Two sections and a sequence 1, -2, 7.
Bytes smallMap() {
  return mapFile({1, SEQUENCE_RESTART_ESCAPE, 2, 7}, 3,
                 {{1, 15, 16, cellsOf(15, 16, 0)}, {2, 15, 32, cellsOf(15, 32, 5)}});
}

// Writes a file into the folder and gives its path.
std::string put(const test::TempDir& folder, const std::string& name, const Bytes& bytes) {
  test::writeBytes(folder.file(name), bytes);
  return folder.file(name);
}

TEST(StageMapFile, LoadsSequenceAndSections) {
  test::TempDir folder;
  StageMap map;
  ASSERT_EQ(loadStageMap(map, put(folder, "zev.map", smallMap()).c_str()), STATUS_OK);
  EXPECT_EQ(map.sequence, (std::vector<int16_t>{1, -2, 7}));
  ASSERT_EQ(map.sections.size(), 2u);
  EXPECT_EQ(map.sections[0].id, 1);
  EXPECT_EQ(map.sections[0].width, 15);
  EXPECT_EQ(map.sections[0].height, 16);
  EXPECT_EQ(map.sections[0].cells, cellsOf(15, 16, 0));
  EXPECT_EQ(map.sections[1].id, 2);
  EXPECT_EQ(map.sections[1].height, 32);
  EXPECT_EQ(map.sections[1].cells, cellsOf(15, 32, 5));
}

TEST(StageMapFile, ReadsZevMapInTheWorkingFolderByDefault) {
  test::TempDir folder;
  put(folder, "zev.map", smallMap());
  fs::path old = fs::current_path();
  fs::current_path(folder.path());
  StageMap map;
  int32_t status = loadStageMap(map);
  // Goes back before any assertion, because a failed ASSERT returns at once and would leave later
  // tests running in the temporary folder.
  fs::current_path(old);
  ASSERT_EQ(status, STATUS_OK);
  EXPECT_EQ(map.sections.size(), 2u);
}

struct SequenceCase {
  const char* name;
  Bytes data;
  int32_t length;
  std::vector<int16_t> expected;
};

TEST(StageMapFile, SequenceDecoding) {
  // An escape negates the byte after it, whatever that byte is: {0xF0, 0xF0} gives -240. The
  // length counts entries, so {0xF0, 4, 0xF0, 5, 6} with length 2 stops after -5 and leaves the 6.
  const SequenceCase cases[] = {
      {"plain entries", {1, 2, 3}, 3, {1, 2, 3}},
      {"stops after L entries", {1, 2, 3}, 2, {1, 2}},
      {"restart points", {1, 0xF0, 2, 3, 0xF0, 255}, 4, {1, -2, 3, -255}},
      {"an escape counts as one entry", {0xF0, 4, 0xF0, 5, 6}, 2, {-4, -5}},
      {"L larger than the data", {1, 0xF0, 2, 3}, 100, {1, -2, 3}},
      {"240 only as a restart point", {0xF0, 0xF0}, 1, {-240}},
      {"-0 is plain 0", {0xF0, 0, 9}, 2, {0, 9}},
      {"code bytes as entries", {0xFB, 0xFF, 0}, 3, {251, 255, 0}},
      {"an escape at the very end is dropped", {1, 2, 0xF0}, 5, {1, 2}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    StageMap map;
    // One valid section is included because a map without sections is refused, whatever its
    // sequence holds.
    ASSERT_EQ(decodeStageMap(mapFile(c.data, c.length, {{1, 15, 16, cellsOf(15, 16, 0)}}), map), STATUS_OK);
    EXPECT_EQ(map.sequence, c.expected);
  }
}

TEST(StageMapFile, CompressedSequenceUpToTwiceItsSize) {
  // 6 entries from 3 compressed bytes: exactly the limit.
  Bytes plain(6, 1);
  // Built first with the six entries stored plainly in bytes 24 to 29. Those are then swapped for
  // three packed bytes and the size at offset 16 is lowered, while the check value can stay
  // because it covers the unpacked entries.
  Bytes file = mapFile(plain, 6, {{1, 15, 16, cellsOf(15, 16, 0)}});
  Bytes packed = {0xFF, 1, 6};
  file.erase(file.begin() + 24, file.begin() + 24 + 6);
  file.insert(file.begin() + 24, packed.begin(), packed.end());
  writeBe32(file.data() + 16, 3);
  StageMap map;
  ASSERT_EQ(decodeStageMap(file, map), STATUS_OK);
  EXPECT_EQ(map.sequence, std::vector<int16_t>(6, 1));
}

// Changes a good file into a bad one.
struct FailureCase {
  const char* name;
  std::function<Bytes()> make;
  int32_t status;
};

Bytes patched32(std::size_t offset, uint32_t value) {
  Bytes file = smallMap();
  writeBe32(file.data() + offset, value);
  return file;
}

Bytes cut(std::size_t keep) {
  Bytes file = smallMap();
  file.resize(keep);
  return file;
}

// Offsets in smallMap(): the sequence takes 24..30, section 1's record starts at 30.
constexpr std::size_t FIRST_SECTION = 24 + 6;

// Swaps the packed sequence and brings its size and check value into line, so a failure comes from
// the packed bytes themselves and not from a stale header. The length field stays 3.
Bytes withSequence(const Bytes& packed, const Bytes& plainForCheck) {
  Bytes file = smallMap();
  file.erase(file.begin() + 24, file.begin() + FIRST_SECTION);
  file.insert(file.begin() + 24, packed.begin(), packed.end());
  writeBe32(file.data() + 16, static_cast<uint32_t>(packed.size()));
  writeBe32(file.data() + 20, mapCheckValue(plainForCheck));
  return file;
}

// Starts from a file without sections, raises the count at offset 8 to 1 and appends the record by
// hand. The check value is a parameter so that it can be right even for the wrong number of cells.
Bytes withSection(uint16_t width, uint16_t height, const Bytes& packed, uint32_t check) {
  Bytes file = mapFile({1}, 1, {});
  writeBe32(file.data() + 8, 1);
  put32(file, static_cast<uint32_t>(packed.size()));
  put16(file, 1);
  put16(file, width);
  put16(file, height);
  put32(file, check);
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

// The patched header offsets are 8 for the section count, 12 for the length, 16 for the packed
// size and 20 for the check value. Cuts at 23 and at 13 into a section fall one byte short of the
// 24-byte and 14-byte headers. Seven entries from three packed bytes break the limit of twice the
// size, where six still pass. Running out of file gives STATUS_READ_FAILED, while data that is
// present but unpacks badly gives STATUS_BAD_PARAMETER.
std::vector<FailureCase> failureCases() {
  return {
      {"empty file", [] { return Bytes{}; }, STATUS_READ_FAILED},
      {"header cut short", [] { return cut(23); }, STATUS_READ_FAILED},
      {"bad magic", [] { Bytes f = smallMap(); f[3] = 'Q'; return f; }, STATUS_BAD_FORMAT},
      {"magic in lower case", [] { Bytes f = smallMap(); f[0] = 'z'; return f; }, STATUS_BAD_FORMAT},
      {"sequence length 0", [] { return patched32(12, 0); }, STATUS_NO_PLACE},
      {"sequence length negative", [] { return patched32(12, 0xFFFFFFFFu); }, STATUS_NO_PLACE},
      {"sequence data cut short", [] { return cut(27); }, STATUS_READ_FAILED},
      {"sequence size beyond the file", [] { return patched32(16, 0x7FFFFFF0u); }, STATUS_READ_FAILED},
      {"sequence check mismatch", [] { return patched32(20, 0x12345678u); }, STATUS_BAD_PARAMETER},
      {"sequence expands past twice its size", [] { return withSequence({0xFF, 1, 7}, Bytes(7, 1)); },
       STATUS_BAD_PARAMETER},
      {"sequence copies from before the start", [] { return withSequence({1, 0xFD, 5, 2}, {1}); },
       STATUS_BAD_PARAMETER},
      {"sequence record cut short", [] { return withSequence({1, 2, 0xFF}, {1, 2}); }, STATUS_BAD_PARAMETER},
      {"no sequence entries at all", [] { return withSequence({}, {}); }, STATUS_BAD_PARAMETER},
      {"more sections promised than present", [] { return patched32(8, 3); }, STATUS_READ_FAILED},
      {"no sections", [] { return mapFile({1}, 1, {}); }, STATUS_BAD_FORMAT},
      {"section header cut short", [] { return cut(FIRST_SECTION + 13); }, STATUS_READ_FAILED},
      {"section data cut short", [] { return cut(FIRST_SECTION + 15); }, STATUS_READ_FAILED},
      {"section size beyond the file", [] { return patched32(FIRST_SECTION, 0xFFFFFFFFu); }, STATUS_READ_FAILED},
      {"cell data too short", [] { return withSection(15, 16, {0xFF, 0, 200}, mapCheckValue(Bytes(200, 0))); },
       STATUS_BAD_PARAMETER},
      {"cell data too long", [] { return withSection(15, 16, {0xFF, 0, 241}, mapCheckValue(Bytes(241, 0))); },
       STATUS_BAD_PARAMETER},
      {"cell check mismatch", [] { return withSection(15, 16, {0xFF, 0, 240}, 0); }, STATUS_BAD_PARAMETER},
      {"cell copy from before the start", [] { return withSection(1, 2, {0xFE, 2}, 0); }, STATUS_BAD_PARAMETER},
      {"absurd section size", [] { return withSection(0xFFFF, 0xFFFF, {0xFF, 0, 0}, 0); }, STATUS_BAD_PARAMETER},
      {"cell record cut short", [] { return withSection(2, 1, {0xFB, 0, 0}, 0); }, STATUS_BAD_PARAMETER},
  };
}

// Each spoiled file goes through both the memory decoder and the file loader, which have to agree
// on the status. The targets start as copies of a valid map, so a partly replaced one shows up.
TEST(StageMapFile, FailuresLeaveTheMapAsItWas) {
  test::TempDir folder;
  StageMap before;
  ASSERT_EQ(decodeStageMap(smallMap(), before), STATUS_OK);
  for (const FailureCase& c : failureCases()) {
    SCOPED_TRACE(c.name);
    Bytes file = c.make();
    StageMap map = before;
    EXPECT_EQ(decodeStageMap(file, map), c.status);
    EXPECT_EQ(map.sequence, before.sequence);
    EXPECT_EQ(map.sections.size(), before.sections.size());
    StageMap fromFile = before;
    EXPECT_EQ(loadStageMap(fromFile, put(folder, "bad.map", file).c_str()), c.status);
    EXPECT_EQ(fromFile.sequence, before.sequence);
    EXPECT_EQ(fromFile.sections.size(), before.sections.size());
  }
}

TEST(StageMapFile, OpenFailuresGiveTheSystemError) {
  test::TempDir folder;
  StageMap map;
  EXPECT_EQ(loadStageMap(map, folder.file("missing.map").c_str()), ENOENT);
  EXPECT_EQ(loadStageMap(map, folder.path().string().c_str()), EISDIR);
  EXPECT_TRUE(map.sections.empty());
}

TEST(StageMapFile, ExtraBytesAfterTheLastSectionAreIgnored) {
  Bytes file = smallMap();
  file.insert(file.end(), {1, 2, 3});
  StageMap map;
  EXPECT_EQ(decodeStageMap(file, map), STATUS_OK);
  EXPECT_EQ(map.sections.size(), 2u);
}

TEST(StageMapFile, SectionLookupByAbsoluteValueWithFirstAsFallback) {
  StageMap map;
  map.sections = {{5, 15, 16, {}}, {2, 15, 16, {}}, {9, 15, 16, {}}, {2, 15, 32, {}}};
  const std::pair<int32_t, std::size_t> cases[] = {
      {5, 0}, {2, 1}, {-2, 1}, {-9, 2}, {9, 2}, {7, 0}, {-7, 0}, {0, 0}, {-32768, 0},
  };
  // Compares addresses, because the two sections with id 2 could not be told apart by id, and the
  // first has to win. The result points into map.sections, so changing that vector can invalidate
  // it.
  for (const auto& [entry, index] : cases) EXPECT_EQ(findMapSection(map, entry), &map.sections[index]) << entry;
  EXPECT_EQ(findMapSection(StageMap{}, 1), nullptr);
}

TEST(StageMapFile, CellsOutsideTheSectionAreEmpty) {
  MapSection s{1, 3, 2, {1, 2, 3, 4, 5, 6}};
  EXPECT_EQ(sectionCell(s, 0, 0), 1);
  EXPECT_EQ(sectionCell(s, 0, 2), 3);
  EXPECT_EQ(sectionCell(s, 1, 0), 4);
  EXPECT_EQ(sectionCell(s, 1, 2), 6);
  // Row and column have to be checked separately: at row 0, column 3 the flat index 0 * 3 + 3 is
  // still inside the data and would give 4, the first cell of the next row.
  for (auto [row, column] : {std::pair{0, 3}, {2, 0}, {-1, 0}, {0, -1}, {1, 14}}) EXPECT_EQ(sectionCell(s, row, column), 0);
  // Claims 240 cells but holds one. Row 3, column 3 lies inside the claimed size at index 48, so
  // the lookup also has to respect how many cells exist.
  MapSection inconsistent{1, 15, 16, {7}};
  EXPECT_EQ(sectionCell(inconsistent, 3, 3), 0);
}

TEST(StageMapCells, LevelColoursFollowTheStage) {
  struct Case {
    int32_t stage;
    bool hidden;
    LevelColours colours;
  };
  // Stages 1 and 33 agree in slots 0 to 4 but differ in slot 5, 169 against 205, so that slot does
  // not repeat along with the others.
  const Case cases[] = {
      {1, false, {{236, 118, 160, 83, 126, 169}}},
      {4, false, {{140, 118, 160, 83, 126, 170}}},
      {5, false, {{198, 46, 89, 83, 126, 170}}},
      {9, false, {{128, 113, 156, 83, 126, 205}}},
      {17, false, {{236, 48, 91, 83, 126, 176}}},
      {21, false, {{198, 119, 161, 83, 126, 211}}},
      {29, false, {{218, 83, 126, 83, 126, 170}}},
      {33, false, {{236, 118, 160, 83, 126, 205}}},
      {1, true, {{235, 48, 91, 83, 126, 211}}},
  };
  for (const Case& c : cases) {
    LevelColours got = levelColours(c.stage, c.hidden);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got.slot[i], c.colours.slot[i]) << "stage " << c.stage << " slot " << i;
  }
}

TEST(StageMapCells, CodesShowAsTheirKind) {
  struct Case {
    uint8_t code;
    CellKind kind;
    uint8_t glyph;
    uint8_t colour;  // at stage 1
  };
  // Bonus cells share the look of scenery: code 20 has glyph 144 and colour 118 like code 1, and
  // 24 matches 5, so the kind has to tell them apart.
  const Case cases[] = {
      {0, CellKind::EMPTY, 0, 0},           {1, CellKind::SCENERY, 144, 118},
      {2, CellKind::SCENERY, 144, 160},     {3, CellKind::SCENERY, 153, 83},
      {5, CellKind::SCENERY, 153, 169},     {6, CellKind::SCENERY, 0, 236},
      {8, CellKind::SCENERY, 0, 236},       {9, CellKind::RUBBLE, 154, 236},
      {10, CellKind::BLOCK, 148, 236},      {12, CellKind::BLOCK, 151, 236},
      {14, CellKind::BLOCK, 147, 236},      {15, CellKind::HARD_BLOCK, 148, 64},
      {19, CellKind::HARD_BLOCK, 147, 64},  {20, CellKind::BONUS, 144, 118},
      {21, CellKind::BONUS, 144, 160},      {22, CellKind::BONUS, 153, 83},
      {24, CellKind::BONUS, 153, 169},      {25, CellKind::SLOW_TURRET, 150, 177},
      {26, CellKind::FAST_TURRET, 150, 177}, {27, CellKind::TARGET, 150, 236},
      {29, CellKind::TARGET, 150, 236},     {30, CellKind::TARGET, 150, 236},
      {255, CellKind::TARGET, 150, 236},
  };
  LevelColours stage1 = levelColours(1, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    CellLook look = cellLook(c.code);
    EXPECT_EQ(look.kind, c.kind);
    EXPECT_EQ(look.glyph, c.glyph);
    EXPECT_EQ(cellColour(c.code, stage1), c.colour);
  }
}

// The map the build ships beside the game.
TEST(ShippedStageMap, LoadsAndKeepsTheContentRules) {
  StageMap map;
  std::string path = std::string(ZEV_BINARY_DIR) + "/zev.map";
  ASSERT_EQ(loadStageMap(map, path.c_str()), STATUS_OK) << path << " (built by the content step)";

  std::set<int32_t> ids;
  for (const MapSection& s : map.sections) {
    SCOPED_TRACE("section " + std::to_string(s.id));
    // insert reports false for an id already present. A second section with the same id could
    // never be played, as the lookup returns the first.
    EXPECT_TRUE(ids.insert(s.id).second) << "defined twice";
    EXPECT_EQ(s.width, MAP_COLUMNS);
    EXPECT_GE(s.height, MAP_BLOCK_ROWS);
    EXPECT_EQ(s.height % MAP_BLOCK_ROWS, 0);
    // A sequence entry holds its id in one byte, with an escape before it for a restart point, so
    // a larger id could not be named.
    EXPECT_LE(s.id, 255);
    EXPECT_TRUE(std::all_of(s.cells.begin(), s.cells.end(), [](uint8_t c) { return c <= MAX_CELL_CODE; }));
  }
  EXPECT_GE(map.sections.size(), 36u) << "dozens of sections";

  // Turrets stand where the sliding field keeps them in sight, and not all in one column.
  std::set<int32_t> turretColumns;
  for (const MapSection& s : map.sections)
    for (int32_t row = 0; row < s.height; ++row)
      for (int32_t c = 0; c < s.width; ++c) {
        const CellKind kind = cellLook(sectionCell(s, row, c)).kind;
        if (kind != CellKind::SLOW_TURRET && kind != CellKind::FAST_TURRET) continue;
        EXPECT_GE(c, 2) << "section " << s.id << " row " << row;
        EXPECT_LE(c, 12) << "section " << s.id << " row " << row;
        turretColumns.insert(c);
      }
  EXPECT_GE(turretColumns.size(), 8u);

  // Has to hold before the opening is checked, because that loop reads entries 0 to 3 without
  // testing the size.
  ASSERT_GE(map.sequence.size(), 120u) << "many stages before the sequence wraps";
  std::size_t sinceRestart = 0;
  std::size_t longestRun = 0;
  std::set<int32_t> played;
  int64_t rows = 0;
  for (int16_t entry : map.sequence) {
    int32_t id = std::abs(int32_t{entry});
    EXPECT_EQ(ids.count(id), 1u) << "sequence names missing section " << id;
    played.insert(id);
    // An unknown id falls back to the first section, so this is not null even then; the count
    // check above reports the missing id.
    rows += findMapSection(map, entry)->height;
    // Counts entries since the last restart point, which itself counts as 0: the sequence 1, 2,
    // -3, 4 gives 1, 2, 0, 1 and a longest run of 2.
    sinceRestart = entry < 0 ? 0 : sinceRestart + 1;
    longestRun = std::max(longestRun, sinceRestart);
  }
  EXPECT_LE(longestRun, 6u) << "restart points every few sections";
  // Equal sizes prove this as long as each played id was found above, since played is then a
  // subset of ids.
  EXPECT_EQ(played.size(), ids.size()) << "every section is played";
  EXPECT_GE(rows, 16 * 250) << "rows before the sequence wraps";

  // The opening is the first stage and the demo's scenery: no fast turrets and no hard blocks.
  for (std::size_t i = 0; i < 4; ++i) {
    const MapSection* s = findMapSection(map, map.sequence[i]);
    for (uint8_t code : s->cells) {
      EXPECT_NE(cellLook(code).kind, CellKind::FAST_TURRET) << "opening entry " << i;
      EXPECT_NE(cellLook(code).kind, CellKind::HARD_BLOCK) << "opening entry " << i;
    }
  }
}

}  // namespace
}  // namespace zev
