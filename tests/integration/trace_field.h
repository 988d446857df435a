#pragma once
// One field of a zevheadless trace line (a flat JSON object): its text, without the quotes of a
// string; empty when the line has no such field.

#include <string>

namespace zev::test {

inline std::string traceField(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  std::size_t from = at + key.size(), to = from;
  if (line[from] == '"') {
    to = line.find('"', ++from);
  } else {
    while (to < line.size() && line[to] != ',' && line[to] != '}') ++to;
  }
  return line.substr(from, to - from);
}

}  // namespace zev::test
