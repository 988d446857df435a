#pragma once
// Thin file operations shared by every program. Each operation records its outcome in one status
// word: 0 for success, the system's error number (errno) for open and seek failures, -1 for read,
// write and position failures.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zev {

using FileHandle = int;
constexpr FileHandle INVALID_FILE = -1;

// Open modes: the low two bits select the access.
constexpr int16_t FILE_READ = 1;        // 0 or 1: read an existing file
constexpr int16_t FILE_WRITE = 2;       // write; created when missing, contents kept
constexpr int16_t FILE_READ_WRITE = 3;  // read and write; created when missing
constexpr int16_t FILE_TRUNCATE = 0x10; // with FILE_WRITE: discard the old contents

constexpr int32_t SEEK_FROM_START = 0;
constexpr int32_t SEEK_FROM_CURRENT = 1;
constexpr int32_t SEEK_FROM_END = 2;

FileHandle fileOpen(const char* name, int16_t mode);
void fileClose(FileHandle handle);
// Reads up to count bytes; fewer only at the end of the file or on failure.
uint32_t fileRead(FileHandle handle, uint32_t count, void* buffer);
uint32_t fileWrite(FileHandle handle, uint32_t count, const void* buffer);
int32_t fileSeek(FileHandle handle, int32_t method, int64_t offset);
int64_t fileTell(FileHandle handle);
int16_t lastFileStatus();

// Replaces the file at path with exactly these bytes without ever leaving a half-written file:
// the bytes go to a temporary file in the same folder, which is flushed to disk and then renamed
// over the old one. Returns 0, the system's error number when the temporary file cannot be made
// or renamed, or -1 when the write or flush fails. An existing file keeps its permissions.
int32_t replaceFileContents(const std::string& path, std::span<const uint8_t> bytes);

// Reads a whole file (up to maxBytes) into out. Returns 0 or a file status as above.
int32_t readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes);

}  // namespace zev
