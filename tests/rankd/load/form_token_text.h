#pragma once
// The token of the entry form in a page, as the load programs send it back.

#include <string>

inline std::string tokenOf(const std::string& page) {
  const std::string before = "name=\"token\" value=\"";
  size_t start = page.find(before);
  if (start == std::string::npos) return "";
  start += before.size();
  return page.substr(start, page.find('"', start) - start);
}
