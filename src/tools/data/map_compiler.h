#pragma once
// Stage map source text (see docs/map-format.md) to the map file and back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/stage_map_file.h"

namespace zev::data {

// The source character of a cell code, 0 for codes that have none (above 29).
char cellCharacter(uint8_t code);
constexpr int32_t NO_CELL = -1;
// The cell code of a source character, NO_CELL when it is none.
int32_t cellCodeOf(char c);

// Sections and the sequence gathered from one or more source texts.
struct MapDraft {
  StageMap map;
  bool haveSequence = false;
  std::string sequenceWhere;              // "name:line" of the sequence
  std::vector<std::string> sectionWhere;  // "name:line" of each section, as map.sections
};

// Adds what one source text defines. Returns "" or "name:line: what is wrong".
std::string parseMapSource(std::string_view text, const std::string& name, MapDraft& draft);
// The rules that span all sources: a sequence and a section exist, every entry names a section.
std::string checkMapDraft(const MapDraft& draft);

// Reads, parses and checks the source files in order and encodes the map. Returns "" or the error.
std::string compileMapSources(const std::vector<std::string>& paths, std::vector<uint8_t>& bytes);

// The file bytes of a map. Deterministic: the same map always gives the same bytes.
std::vector<uint8_t> encodeStageMap(const StageMap& map);

// The map as source text that compiles back to the same map. Returns "" or why it cannot be
// written (a cell code without a character).
std::string formatMapSource(const StageMap& map, std::string& text);

}  // namespace zev::data
