/*
 * Checks the path of a stage map from source text to a draft, to encoded bytes and back to text,
 * and the drawing of a map as an indexed image. Most tests start from the text in SMALL and pass
 * it through parse, which must return an empty string before the draft is used. The first group
 * calls the library functions directly, while the command tests run the same steps through files
 * and look at exit codes. The preview tests compare image sizes and single pixels with values
 * worked out from the map's rows and sequence.
 */
#include "tools/data/map_compiler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/status.h"
#include "game/stage_map_file.h"
#include "support/temp_dir.h"
#include "png/png_io.h"
#include "tools/data/commands.h"
#include "tools/data/map_preview.h"

namespace zev::data {
namespace {

using Bytes = std::vector<uint8_t>;

// The default row is 15 empty cells, the full width of a section. Each row ends in a newline, so
// the result can be joined directly with a header before it and an "end" after it.
std::string rows(int count, const std::string& row = "...............") {
  std::string out;
  for (int i = 0; i < count; ++i) out += row + "\n";
  return out;
}

// Section 1: 16 rows, the top line "a" at column 0, the bottom line (row 0) "T" at column 14.
const std::string SMALL = "sequence\n  1 *2 1  # comment\nend\n\n"
                          "section 1  # meadow\n"
                          "a..............\n" + rows(14) +
                          "..............T  # row 0\n"
                          "end\n"
                          "section 2\n" + rows(15) + "\n" + rows(1, "12345HIJKLABCDE") + rows(16) + "end\n";

// Runs the check on the finished draft only when the text itself parsed, so the caller sees the
// first stage that failed. An empty string means both stages passed.
std::string parse(const std::string& text, MapDraft& draft) {
  std::string error = parseMapSource(text, "t.map", draft);
  return error.empty() ? checkMapDraft(draft) : error;
}

TEST(MapSource, TheLastLineOfASectionIsRowZero) {
  MapDraft draft;
  ASSERT_EQ(parse(SMALL, draft), "");
  ASSERT_EQ(draft.map.sections.size(), 2u);
  const MapSection& s = draft.map.sections[0];
  EXPECT_EQ(s.id, 1);
  EXPECT_EQ(s.width, 15);
  EXPECT_EQ(s.height, 16);
  EXPECT_EQ(sectionCell(s, 0, 14), 25);  // 'T', a slow turret, enters first
  EXPECT_EQ(sectionCell(s, 15, 0), 1);   // 'a' at the top enters last
  // A section of 15 * 16 = 240 cells with two of them set leaves 238 zeros, which shows that the
  // comments in the text left nothing behind in the cells.
  EXPECT_EQ(std::count(s.cells.begin(), s.cells.end(), 0), 15 * 16 - 2);
  // Section 2 has 15 rows, a blank line, the labelled row and 16 more rows: 32 in all. The
  // labelled row has 16 below it, so it is row 16, and its characters give the codes 10 to 24 from
  // left to right.
  const MapSection& t = draft.map.sections[1];
  EXPECT_EQ(t.height, 32);
  for (int c = 0; c < 15; ++c) EXPECT_EQ(sectionCell(t, 16, c), 10 + c) << c;  // blank lines do not count
  // A restart point, written *2 in the source, is held as the negated section id.
  EXPECT_EQ(draft.map.sequence, (std::vector<int16_t>{1, -2, 1}));
}

TEST(MapSource, EveryCellCodeHasOneCharacter) {
  std::set<char> seen;
  for (int code = 0; code <= MAX_CELL_CODE; ++code) {
    char c = cellCharacter(static_cast<uint8_t>(code));
    ASSERT_NE(c, 0) << code;
    // The insert fails when two codes share a character, which would make a dump ambiguous. The
    // next check makes sure the character leads back to the same code.
    EXPECT_TRUE(seen.insert(c).second) << c;
    EXPECT_EQ(cellCodeOf(c), code);
  }
  EXPECT_EQ(cellCharacter(30), 0);
  // '#' begins a comment and '*' marks a restart point in the source, so neither may stand for a
  // cell. The failure text prints the number because tab and NUL can't be read.
  for (char c : {'#', '*', ' ', '\t', '\0', 'z', '6'}) EXPECT_EQ(cellCodeOf(c), -1) << int{c};
}

TEST(MapSource, MistakesAreReportedWithTheirLine) {
  const std::string section1 = "section 1\n" + rows(16) + "end\n";
  const std::pair<std::string, std::string> cases[] = {
      {"sequence\n1\nend\nsection 1\n" + rows(16, "..............") + "end\n", "t.map:5: the row has 14 cells"},
      {"sequence\n1\nend\nsection 1\n" + rows(3) + "....q..........\n", "t.map:8: 'q' (column 4) is not a cell"},
      {"sequence\n1\nend\nsection 1\n" + rows(15) + "end\n", "t.map:20: section 1 has 15 rows"},
      {"sequence\n1\nend\nsection 1\nend\n", "has 0 rows"},
      {"sequence\n1\nend\nsection 1\n" + rows(16), "t.map:4: section 1 has no 'end'"},
      {"sequence\n1\nend\nsection 1\n" + rows(4) + "section 2\n", "t.map:9: section 1 (line 4) has no 'end'"},
      {"sequence\n1\nend\nsection 1\n.... .... ......\n", "t.map:5: a row is one word"},
      {section1 + section1, "t.map:19: section 1 is already defined at t.map:1"},
      {section1 + "section 70000\n", "t.map:19: section id '70000' is not"},
      {section1 + "section\n", "expected 'section ID'"},
      {section1 + "sections 2\n", "t.map:19: expected 'section ID' or 'sequence', found 'sections'"},
      {section1 + "sequence\n1 *0\nend\n", "t.map:20: section 0 cannot be a restart point"},
      {section1 + "sequence\n1 240\nend\n", "section 240 can only be named as a restart point"},
      {section1 + "sequence\n1 256\nend\n", "section 256 cannot be named in the sequence"},
      {section1 + "sequence\n1 x2\nend\n", "'x2' is not a section id"},
      {section1 + "sequence\n1 **2\nend\n", "'**2' is not a section id"},
      {section1 + "sequence\nend\n", "the sequence has no entries"},
      {section1 + "sequence\n1\n", "t.map:19: the sequence has no 'end'"},
      {section1 + "sequence\n1\nend\nsequence\n1\nend\n", "t.map:22: a second sequence; the first is at t.map:19"},
      {section1 + "sequence\n1 2\nend\n", "t.map:19: entry 2 names section 2, which is not defined"},
      {section1, "no sequence"},
      {"sequence\n1\nend\n", "no sections"},
  };
  for (const auto& [text, expected] : cases) {
    MapDraft draft;
    std::string error = parse(text, draft);
    // Looks for a part of the message, so a case can leave out the position or the ending. An
    // empty error, meaning the mistake was accepted, fails here too.
    EXPECT_NE(error.find(expected), std::string::npos) << "got: " << error << "\nwanted: " << expected;
  }
}

TEST(MapSource, DumpCompilesBackToTheSameBytes) {
  MapDraft draft;
  ASSERT_EQ(parse(SMALL, draft), "");
  // These bytes are the reference: the text is later made from the decoded map, not from the
  // draft, so the comparison covers encoding, decoding, formatting and parsing together.
  Bytes bytes = encodeStageMap(draft.map);

  StageMap loaded;
  ASSERT_EQ(decodeStageMap(bytes, loaded), STATUS_OK);
  std::string text;
  ASSERT_EQ(formatMapSource(loaded, text), "");
  MapDraft again;
  ASSERT_EQ(parse(text, again), "") << text;
  EXPECT_EQ(encodeStageMap(again.map), bytes);
  std::string textAgain;
  ASSERT_EQ(formatMapSource(again.map, textAgain), "");
  // Two dumps are compared with each other, not with SMALL, whose comments and spacing are not
  // expected back.
  EXPECT_EQ(textAgain, text);
}

TEST(MapSource, DumpRefusesCodesWithoutACharacter) {
  StageMap map;
  map.sequence = {1};
  map.sections = {{1, 15, 16, Bytes(240, 0)}};
  // Cells are stored 15 to a row starting with row 0, so index 17 is row 17 / 15 = 1, column 17 %
  // 15 = 2, as the message must say.
  map.sections[0].cells[17] = 31;
  std::string text;
  EXPECT_NE(formatMapSource(map, text).find("row 1 column 2: cell code 31"), std::string::npos);
}

TEST(MapSource, RepetitiveSequenceStaysWithinTheLoadersLimit) {
  // Two hundred equal entries compress to a few bytes, which the game would refuse.
  StageMap map;
  map.sequence.assign(200, 1);
  // Section 251 is entered as a restart point, hence the negative entry; the parser tests show
  // that a section such as 240 can't be named in any other way.
  map.sequence.push_back(-251);
  map.sections = {{1, 15, 16, Bytes(240, 0)}, {251, 15, 16, Bytes(240, 3)}};
  StageMap loaded;
  ASSERT_EQ(decodeStageMap(encodeStageMap(map), loaded), STATUS_OK);
  EXPECT_EQ(loaded.sequence, map.sequence);
}

// A small wrapper over the shared temporary folder that also writes text files.
class TempFolder {
 public:
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Returns the full path, so a file can be written and handed to a command in one expression.
  std::string write(const std::string& name, const std::string& text) const {
    test::writeBytes(file(name), Bytes(text.begin(), text.end()));
    return file(name);
  }

 private:
  test::TempDir dir_;
};

// Used for binary maps as well as text: a std::string keeps zero bytes, so comparing two results
// compares the whole files.
std::string readText(const std::string& path) {
  Bytes bytes = test::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(MapCommand, CompileDumpAndCompileAgain) {
  TempFolder t;
  // Sources in two files: sections first, the sequence in another file.
  std::string sections = t.write("sections.txt", SMALL.substr(SMALL.find("section 1")));
  std::string sequence = t.write("sequence.txt", "sequence\n1 *2 1\nend\n");
  // The last argument is the output and those before it are sources, which are joined into one
  // map.
  ASSERT_EQ(mapCommand({"compile", sections, sequence, t.file("a.map")}), 0);
  ASSERT_EQ(mapCommand({"dump", t.file("a.map"), t.file("a.txt")}), 0);
  ASSERT_EQ(mapCommand({"compile", t.file("a.txt"), t.file("b.map")}), 0);
  EXPECT_EQ(readText(t.file("a.map")), readText(t.file("b.map")));
  StageMap map;
  ASSERT_EQ(loadStageMap(map, t.file("b.map").c_str()), STATUS_OK);
  EXPECT_EQ(map.sequence, (std::vector<int16_t>{1, -2, 1}));
}

TEST(MapCommand, AFailedCompileLeavesTheOldOutput) {
  TempFolder t;
  std::string good = t.write("good.txt", SMALL);
  // The sequence names section 9, while the rest of SMALL defines sections 1 and 2 alone, so the
  // failure comes after the file has been read.
  std::string bad = t.write("bad.txt", "sequence\n1 9\nend\n" + SMALL.substr(SMALL.find("section 1")));
  ASSERT_EQ(mapCommand({"compile", good, t.file("out.map")}), 0);
  std::string before = readText(t.file("out.map"));
  EXPECT_EQ(mapCommand({"compile", bad, t.file("out.map")}), 1);
  EXPECT_EQ(mapCommand({"compile", t.file("missing.txt"), t.file("out.map")}), 1);
  // Neither a source with a mistake nor a missing source may touch an output file that already
  // exists.
  EXPECT_EQ(readText(t.file("out.map")), before);
}

TEST(MapCommand, BadUsage) {
  TempFolder t;
  std::string map = t.file("a.map");
  std::string source = t.write("a.txt", SMALL);
  // A valid map has to exist first. Otherwise the preview cases could fail for want of a file, and
  // the last check would not reach the comparison with the sequence length.
  ASSERT_EQ(mapCommand({"compile", source, map}), 0);
  const std::vector<std::string> cases[] = {
      {}, {"frobnicate"}, {"compile"}, {"compile", source}, {"dump"}, {"dump", map, "x", "y"},
      {"preview", map}, {"preview", map, t.file("p.png"), "--stage"}, {"preview", map, t.file("p.png"), "--stage", "0"},
      {"preview", map, t.file("p.png"), "--count", "x"}, {"preview", map, t.file("p.png"), "--size", "2"},
  };
  for (const auto& args : cases) EXPECT_EQ(mapCommand(args), 2) << (args.empty() ? "" : args[0]);
  EXPECT_EQ(mapCommand({"dump", t.file("missing.map")}), 1);
  // Entries count from 0 and the sequence holds three, so 3 is the first position beyond its end.
  // This depends on the map's content and gives 1, unlike the malformed options above, which give
  // 2.
  EXPECT_EQ(mapCommand({"preview", map, t.file("p.png"), "--from", "3"}), 1);  // past the sequence
}

// The pixel at the middle of a cell's colour square.
uint8_t cellPixel(const png::IndexedImage& image, int32_t left, int32_t floor, int32_t rowFromBottom, int32_t column) {
  // The column is measured from the left edge of the strip and the row upwards from floor, the
  // line just below row 0. For row 0 this gives y = floor - PREVIEW_CELL, because image rows run
  // downwards.
  int32_t x = left + column * PREVIEW_CELL;
  int32_t y = floor - (rowFromBottom + 1) * PREVIEW_CELL;
  // Pixels lie row by row from the top. The casts come before the multiplication, so the index is
  // computed in std::size_t.
  return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
}

TEST(MapPreview, RowZeroAtTheBottomInTheStagesColours) {
  MapDraft draft;
  ASSERT_EQ(parse(SMALL, draft), "");
  TempFolder t;
  std::string mapFile = t.file("a.map");
  Bytes bytes = encodeStageMap(draft.map);
  test::writeBytes(mapFile, bytes);
  ASSERT_EQ(mapCommand({"preview", mapFile, t.file("p.png"), "--stage", "5"}), 0);
  png::IndexedImage image;
  ASSERT_EQ(png::readIndexed(t.file("p.png"), image), "");

  // One strip: sections 1, 2, 1 stacked from the bottom, 64 rows in all.
  const int32_t margin = 4, gutter = 22, gap = 6;
  // The sequence 1, -2, 1 stacks 16 + 32 + 16 = 64 rows; the restart mark does not change the
  // height of section 2.
  ASSERT_EQ(image.height, 64 * PREVIEW_CELL + 2 * margin);
  ASSERT_EQ(image.width, gap + gutter + 15 * PREVIEW_CELL + gap);
  const int32_t left = gap + gutter, floor = image.height - margin;
  const LevelColours stage5 = levelColours(5, false);
  EXPECT_EQ(cellPixel(image, left, floor, 0, 14), 177);            // the turret of row 0, first section
  EXPECT_EQ(cellPixel(image, left, floor, 0, 0), 0);
  EXPECT_EQ(cellPixel(image, left, floor, 15, 0), stage5.slot[1]);  // its top row
  // The first section takes rows 0 to 15, so row 16 of the second lies at 16 + 16 = 32. Column 0
  // there has code 10 and column 5 has code 15, which are drawn in different colours.
  EXPECT_EQ(cellPixel(image, left, floor, 16 + 16, 0), stage5.slot[0]);  // section 2, row 16: a block
  EXPECT_EQ(cellPixel(image, left, floor, 16 + 16, 5), 64);              // a hard block
  // The third entry starts after 16 + 32 = 48 rows, so the turret of row 0 shows up again at row
  // 48.
  EXPECT_EQ(cellPixel(image, left, floor, 48, 14), 177);                 // section 1 again

  png::IndexedImage mirrored;
  // With hidden set, left and right are swapped: the turret moves from column 14 to 0 and the 'a'
  // from 0 to 14. A count of 1 draws the first entry alone, so the image is 16 rows high.
  ASSERT_EQ(renderMapPreview(draft.map, {.stage = 5, .hidden = true, .count = 1}, mirrored), "");
  EXPECT_EQ(mirrored.height, 16 * PREVIEW_CELL + 2 * margin);
  const int32_t mirroredFloor = mirrored.height - margin;
  EXPECT_EQ(cellPixel(mirrored, left, mirroredFloor, 0, 0), 177);
  EXPECT_EQ(cellPixel(mirrored, left, mirroredFloor, 15, 14), levelColours(5, true).slot[1]);
}

TEST(MapPreview, LongSequencesWrapIntoStrips) {
  StageMap map;
  map.sections = {{1, 15, 16, Bytes(240, 10)}};
  map.sequence.assign(20, 1);
  png::IndexedImage image;
  // A strip of 64 rows holds four sections of 16, so 20 entries need five strips. Each adds its
  // own gutter, cells and gap to the width.
  ASSERT_EQ(renderMapPreview(map, {.stripRows = 64}, image), "");
  EXPECT_EQ(image.height, 64 * PREVIEW_CELL + 8);
  EXPECT_EQ(image.width, 5 * (22 + 15 * PREVIEW_CELL + 6) + 6);
  // Starting at entry 18 leaves entries 18 and 19, or 32 rows. The height follows the rows drawn
  // and does not stay at the strip limit of 64.
  ASSERT_EQ(renderMapPreview(map, {.first = 18, .stripRows = 64}, image), "");
  EXPECT_EQ(image.height, 32 * PREVIEW_CELL + 8);
}

// The map the build ships: its dump compiles back to the very same file.
TEST(ShippedStageMapSource, DumpRoundTrip) {
  TempFolder t;
  // The map must already have been built into this directory; if it is not there, the dump fails
  // and the test stops.
  std::string shipped = std::string(ZEV_BINARY_DIR) + "/zev.map";
  ASSERT_EQ(mapCommand({"dump", shipped, t.file("dump.txt")}), 0);
  ASSERT_EQ(mapCommand({"compile", t.file("dump.txt"), t.file("again.map")}), 0);
  EXPECT_EQ(readText(t.file("again.map")), readText(shipped));
}

}  // namespace
}  // namespace zev::data
