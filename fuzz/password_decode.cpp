// The ranking password decoder on arbitrary text, as the web ranking receives it.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/ranking_password.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zev::DecodedPassword decoded{};
  int32_t status = zev::decodePassword(text, decoded);
  if (status != 0) {
    if (status != -208 && status != -50) std::abort();
    return 0;
  }
  if (decoded.startDigit < 0 || decoded.startDigit > 9) std::abort();
  // A password that decodes is exactly the one made from its record.
  std::string canonical;
  for (char c : text) {
    if (c == '-' || c == ' ' || c == '\t') continue;
    if (!canonical.empty() && canonical.size() % 5 == 4) canonical += '-';
    canonical += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string again =
      zev::makePassword(decoded.score, decoded.level, decoded.character, decoded.startDigit);
  if (again != canonical) std::abort();
  return 0;
}
