/*
 * Turns stage map source text into the bytes of a map file, and a map back into source text. On
 * the way in, compileMapSources feeds each source to parseMapSource, which adds to one shared
 * MapDraft; checkMapDraft then tests what can only be known once every source is read, and
 * encodeStageMap packs the result. On the way out, formatMapSource writes the same syntax, using
 * the character table that the parser reads. Errors travel as strings, where an empty string means
 * success, and the first error ends the work.
 */
#include "tools/data/map_compiler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/endian.h"
#include "files/file_layer.h"
#include "game/map_compression.h"

namespace zev::data {
namespace {

// Index = cell code.
constexpr char CELL_CHARACTERS[] = ".abcdefgh%12345HIJKLABCDETFXYZ";
// sizeof counts the terminating zero, hence the - 1: 30 characters serve codes 0 to 29. The
// characters must also stay distinct, since cellCodeOf returns the first match.
static_assert(sizeof CELL_CHARACTERS - 1 == MAX_CELL_CODE + 1);

constexpr uint64_t MAX_SOURCE_BYTES = 64u << 20;
// encodeStageMap writes a sequence id as a single byte, so this cannot grow without changing the
// encoding.
constexpr int32_t MAX_SEQUENCE_ID = 255;
constexpr std::size_t ENTRIES_PER_LINE = 16;

// A trailing '\r' goes too, so sources with CRLF line ends parse like those with LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The words are views into s and hold no text of their own; none of them is ever empty.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Only digits are accepted, so a parsed value is never negative and cannot be mistaken for this.
constexpr int64_t NOT_A_NUMBER = -1;

// A decimal number no larger than limit, or NOT_A_NUMBER.
int64_t number(std::string_view s, int64_t limit) {
  // Nine digits keep the value below 1000000000, so the loop cannot overflow before the limit is
  // tested. Leading zeros count as digits: "0000000001" is refused.
  if (s.empty() || s.size() > 9) return NOT_A_NUMBER;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return NOT_A_NUMBER;
    value = value * 10 + (c - '0');
  }
  return value <= limit ? value : NOT_A_NUMBER;
}

// 'text', built by appending (GCC 12 warns falsely about "literal" + std::string).
std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out += text;
  out += '\'';
  return out;
}

std::string where(const std::string& name, std::size_t line) { return name + ":" + std::to_string(line); }

// Appends the value with its most significant byte first, whatever the byte order of the host.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  writeBe32(b, v);
  out.insert(out.end(), b, b + 4);
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
  uint8_t b[2];
  writeBe16(b, v);
  out.insert(out.end(), b, b + 2);
}

}  // namespace

char cellCharacter(uint8_t code) { return code <= MAX_CELL_CODE ? CELL_CHARACTERS[code] : 0; }

int32_t cellCodeOf(char c) {
  // strchr also matches the terminating zero of the table, which would give code 30, one past the
  // last.
  if (c == 0) return NO_CELL;
  const char* at = std::strchr(CELL_CHARACTERS, c);
  return at ? static_cast<int32_t>(at - CELL_CHARACTERS) : NO_CELL;
}

// Reads line by line through three states: outside a block, in a section, in the sequence. The
// draft is only added to, so several sources can build one map; after an error it may hold part of
// this source and should be dropped. rows keeps views into text, which must stay alive during the
// call.
std::string parseMapSource(std::string_view text, const std::string& name, MapDraft& draft) {
  enum State { OUTSIDE, SECTION, SEQUENCE };
  State state = OUTSIDE;
  std::size_t blockLine = 0;
  MapSection section;
  std::vector<std::string_view> rows;  // as written: the top row first

  std::size_t lineNumber = 0;
  std::size_t at = 0;
  // at moves to end + 1, so it passes text.size() only after the last line, with or without a
  // final newline. For "a\nb" (size 3) it goes 0, 2, 4.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    auto fail = [&](const std::string& what) { return where(name, lineNumber) + ": " + what; };

    // Comments are cut before anything else is looked at, so '#' could never serve as a cell
    // character.
    std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    std::vector<std::string_view> w = words(line);

    if (state == OUTSIDE) {
      if (w[0] == "section") {
        if (w.size() != 2) return fail("expected 'section ID'");
        int64_t id = number(w[1], 0xFFFF);
        if (id == NOT_A_NUMBER) return fail("section id " + quoted(w[1]) + " is not a number from 0 to 65535");
        // The draft spans all sources, so this also finds an id that an earlier file defined;
        // sectionWhere[i] tells where.
        for (std::size_t i = 0; i < draft.map.sections.size(); ++i)
          if (draft.map.sections[i].id == id)
            return fail("section " + std::to_string(id) + " is already defined at " + draft.sectionWhere[i]);
        // The previous 'end' moved section into the draft, so it needs a fresh value before it is
        // filled again.
        section = MapSection{};
        section.id = static_cast<uint16_t>(id);
        rows.clear();
        blockLine = lineNumber;
        state = SECTION;
      } else if (w[0] == "sequence") {
        if (w.size() != 1) return fail("expected 'sequence' alone on its line");
        if (draft.haveSequence) return fail("a second sequence; the first is at " + draft.sequenceWhere);
        draft.haveSequence = true;
        draft.sequenceWhere = where(name, lineNumber);
        blockLine = lineNumber;
        state = SEQUENCE;
      } else {
        return fail("expected 'section ID' or 'sequence', found " + quoted(w[0]));
      }
      continue;
    }

    // A block keyword inside an open block means that an 'end' was forgotten. Testing here gives
    // that message, with the line where the block began, instead of a complaint about a bad row or
    // id.
    if (w[0] == "section" || w[0] == "sequence")
      return fail(std::string(state == SECTION ? "section " + std::to_string(section.id) : std::string("the sequence")) +
                  " (line " + std::to_string(blockLine) + ") has no 'end' before this");
    // 'n' is not a cell character, so "end" cannot be confused with a row.
    if (w.size() == 1 && w[0] == "end") {
      if (state == SECTION) {
        // Zero rows would pass the remainder test, so emptiness is tested separately.
        if (rows.empty() || rows.size() % MAP_BLOCK_ROWS != 0)
          return fail("section " + std::to_string(section.id) + " has " + std::to_string(rows.size()) +
                      " rows; its height must be a multiple of " + std::to_string(MAP_BLOCK_ROWS));
        // The height is stored in 16 bits; the cast below would otherwise wrap.
        if (rows.size() > 0xFFFF) return fail("section " + std::to_string(section.id) + " is too tall");
        section.width = static_cast<uint16_t>(MAP_COLUMNS);
        section.height = static_cast<uint16_t>(rows.size());
        section.cells.reserve(rows.size() * MAP_COLUMNS);
        // The last line written is row 0, the first to scroll in.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
          for (char c : *row) section.cells.push_back(static_cast<uint8_t>(cellCodeOf(c)));
        // sections and sectionWhere grow together, which keeps index i meaning the same section in
        // both.
        draft.map.sections.push_back(std::move(section));
        draft.sectionWhere.push_back(where(name, blockLine));
      } else if (draft.map.sequence.empty()) {
        return fail("the sequence has no entries");
      }
      state = OUTSIDE;
      continue;
    }

    if (state == SECTION) {
      if (w.size() != 1) return fail("a row is one word of cell characters");
      for (std::size_t i = 0; i < w[0].size(); ++i)
        if (cellCodeOf(w[0][i]) == NO_CELL)
          return fail(quoted(w[0].substr(i, 1)) + " (column " + std::to_string(i) + ") is not a cell character");
      // Tested after the characters, so a stray character is reported by its column rather than as
      // a wrong width.
      if (w[0].size() != static_cast<std::size_t>(MAP_COLUMNS))
        return fail("the row has " + std::to_string(w[0].size()) + " cells; sections are " +
                    std::to_string(MAP_COLUMNS) + " wide");
      rows.push_back(w[0]);
      continue;
    }

    for (std::string_view token : w) {
      // words yields no empty token, so front() has a character to look at. A lone '*' leaves no
      // digits, which number refuses.
      bool restart = token.front() == '*';
      std::string_view digits = restart ? token.substr(1) : token;
      int64_t id = number(digits, 0xFFFF);
      if (id == NOT_A_NUMBER) return fail(quoted(token) + " is not a section id or '*' and a section id");
      // A section may have any id up to 65535, but the sequence can name only those that fit a
      // byte: section 300 can be defined and not used here.
      if (id > MAX_SEQUENCE_ID)
        return fail("section " + std::to_string(id) + " cannot be named in the sequence (ids above " +
                    std::to_string(MAX_SEQUENCE_ID) + ")");
      // The restart mark is kept as the sign of the entry, and -0 is 0, so the mark would be lost.
      if (restart && id == 0) return fail("section 0 cannot be a restart point");
      // Written plainly, this byte would read as the escape that announces a restart point. After
      // the escape it is an ordinary id, so '*240' works.
      if (!restart && id == SEQUENCE_RESTART_ESCAPE)
        return fail("section 240 can only be named as a restart point, '*240'");
      if (draft.map.sequence.size() >= 0x7FFFFFFF) return fail("the sequence is too long");
      draft.map.sequence.push_back(static_cast<int16_t>(restart ? -id : id));
    }
  }
  // The text ended inside a block. The message names the line that opened it, since a block cannot
  // continue in the next source.
  if (state == SECTION)
    return where(name, blockLine) + ": section " + std::to_string(section.id) + " has no 'end'";
  if (state == SEQUENCE) return where(name, blockLine) + ": the sequence has no 'end'";
  return {};
}

// Runs after all sources are parsed, so a sequence may name sections that a later file defines.
std::string checkMapDraft(const MapDraft& draft) {
  if (!draft.haveSequence) return "no sequence: the map needs one 'sequence' block";
  if (draft.map.sections.empty()) return "no sections: the map needs at least one";
  for (std::size_t i = 0; i < draft.map.sequence.size(); ++i) {
    // Restart entries are negative; the section they name is the absolute value.
    int32_t id = std::abs(int32_t{draft.map.sequence[i]});
    bool found = std::any_of(draft.map.sections.begin(), draft.map.sections.end(),
                             [&](const MapSection& s) { return s.id == id; });
    if (!found)
      return draft.sequenceWhere + ": entry " + std::to_string(i + 1) + " names section " + std::to_string(id) +
             ", which is not defined";
  }
  return {};
}

std::string compileMapSources(const std::vector<std::string>& paths, std::vector<uint8_t>& bytes) {
  MapDraft draft;
  for (const std::string& path : paths) {
    std::vector<uint8_t> raw;
    // The bound is one byte above the maximum, so that the size test below can tell a file that is
    // too large from one that just fits.
    int32_t status = readWholeFile(path, raw, MAX_SOURCE_BYTES + 1);
    if (status != 0) {
      return "cannot read " + path + ": " + (status > 0 ? fileStatusReason(status) : "read failed");
    }
    if (raw.size() > MAX_SOURCE_BYTES) return path + ": too large for a map source";
    std::string error = parseMapSource(
        std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), path, draft);
    // raw goes away with each turn of the loop; the draft holds copies of what was parsed and no
    // views into it.
    if (!error.empty()) return error;
  }
  std::string error = checkMapDraft(draft);
  if (!error.empty()) return error;
  // Reached only when every check has passed, so bytes keeps its old content on an error.
  bytes = encodeStageMap(draft.map);
  return {};
}

// Writes a 24-byte header, the packed sequence, then for each section a 14-byte header and its
// packed cells. Sections stay in the order of the map.
std::vector<uint8_t> encodeStageMap(const StageMap& map) {
  std::vector<uint8_t> plain;
  for (int16_t entry : map.sequence) {
    // A restart entry takes two bytes and a plain one takes one: 5, -7 becomes 5, escape, 7.
    if (entry < 0) {
      plain.push_back(SEQUENCE_RESTART_ESCAPE);
      plain.push_back(static_cast<uint8_t>(-entry));
    } else {
      plain.push_back(static_cast<uint8_t>(entry));
    }
  }
  // The game refuses sequence data that expands beyond twice its compressed size.
  std::vector<uint8_t> packed = compressMapData(plain);
  // For example, 100 bytes packed into 40 break the rule, as 100 is more than 80, so the stored
  // form is used.
  if (plain.size() > packed.size() * 2) packed = storeMapData(plain);

  std::vector<uint8_t> out(STAGE_MAP_MAGIC, STAGE_MAP_MAGIC + 4);
  put32(out, 0);
  put32(out, static_cast<uint32_t>(map.sections.size()));
  // This counts entries, not bytes: the expanded data is longer by one byte for each restart
  // point.
  put32(out, static_cast<uint32_t>(map.sequence.size()));
  put32(out, static_cast<uint32_t>(packed.size()));
  // The check value covers the expanded data, here and for the cells below, not the packed bytes
  // that follow.
  put32(out, mapCheckValue(plain));
  out.insert(out.end(), packed.begin(), packed.end());
  for (const MapSection& section : map.sections) {
    std::vector<uint8_t> cells = compressMapData(section.cells);
    put32(out, static_cast<uint32_t>(cells.size()));
    put16(out, section.id);
    put16(out, section.width);
    put16(out, section.height);
    put32(out, mapCheckValue(section.cells));
    out.insert(out.end(), cells.begin(), cells.end());
  }
  return out;
}

// On an error text keeps the part written so far, so the caller should look at the result first.
std::string formatMapSource(const StageMap& map, std::string& text) {
  text.clear();
  text += "# Stage map: " + std::to_string(map.sections.size()) + " sections, a sequence of " +
          std::to_string(map.sequence.size()) + " entries.\n";
  text += "# Rows are drawn as seen in play: a section's top line scrolls in last, its bottom line\n";
  text += "# (row 0) first. '*' marks a restart point.\n\n";
  text += "sequence\n";
  for (std::size_t i = 0; i < map.sequence.size(); ++i) {
    int16_t entry = map.sequence[i];
    if (entry < 0) text += '*';
    text += std::to_string(std::abs(int32_t{entry}));
    // The line ends after each 16th entry and after the last one, so 'end' starts on a line of its
    // own.
    text += (i + 1) % ENTRIES_PER_LINE == 0 || i + 1 == map.sequence.size() ? "\n" : " ";
  }
  text += "end\n";
  for (const MapSection& section : map.sections) {
    text += "\nsection " + std::to_string(section.id) + "\n";
    // Counts down because the highest row is written first; parseMapSource reverses the lines
    // again.
    for (int32_t row = section.height - 1; row >= 0; --row) {
      for (int32_t column = 0; column < section.width; ++column) {
        uint8_t code = sectionCell(section, row, column);
        char c = cellCharacter(code);
        if (c == 0)
          return "section " + std::to_string(section.id) + " row " + std::to_string(row) + " column " +
                 std::to_string(column) + ": cell code " + std::to_string(code) + " has no source character";
        text += c;
      }
      // Marks the lowest row of each block with its number and separates blocks by a blank line.
      // The parser drops both the comment and the blank line.
      if (row % MAP_BLOCK_ROWS == 0) {
        text += "  # row " + std::to_string(row) + "\n";
        if (row > 0) text += "\n";
      } else {
        text += "\n";
      }
    }
    text += "end\n";
  }
  return {};
}

}  // namespace zev::data
