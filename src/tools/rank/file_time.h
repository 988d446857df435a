#pragma once
// The creation time of a file in the count the ranking password is made from (100 ns steps since
// 1601).

#include <cstdint>
#include <string>

namespace zev::dialogs {

// The file's birth time where the file system records one, otherwise its last modification
// time. False when the file cannot be queried.
bool fileCreationTime(const std::string& path, uint64_t& windowsFileTime);

}  // namespace zev::dialogs
