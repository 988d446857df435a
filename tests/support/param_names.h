#pragma once
// Pieces of readable names for the cases of parameterised tests: a test name may hold letters,
// digits and underscores only.

#include <string>

namespace zev::test {

// A number as a name's part: -5 is "minus5".
inline std::string numberName(long long value) {
  return value < 0 ? "minus" + std::to_string(-value) : std::to_string(value);
}

}  // namespace zev::test
