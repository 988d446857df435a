#pragma once
// Thin file operations shared by every program. Each operation records its outcome in the handle
// it was given (a failed open in the handle it returns): 0 for success, the system's error number
// (errno) for open and seek failures, -1 for read, write and position failures.
//
// Only regular files are opened: a folder gives EISDIR, anything else (a device such as
// /dev/zero, a pipe, a socket) FILE_NOT_REGULAR, because reading one may block or never end.

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zev {

// A copy of a handle reads from the same open file but keeps its own status.
struct FileHandle {
  int fd = -1;
  int16_t status = 0;  // the outcome of the last operation done through this handle
};
// Compared with it, every handle of no open file is equal, whatever its status.
constexpr FileHandle INVALID_FILE{};
constexpr bool operator==(const FileHandle& a, const FileHandle& b) { return a.fd == b.fd; }

// Open modes: the low two bits select the access.
constexpr int16_t FILE_READ = 1;        // 0 or 1: read an existing file
constexpr int16_t FILE_WRITE = 2;       // write; created when missing, contents kept
constexpr int16_t FILE_READ_WRITE = 3;  // read and write; created when missing
constexpr int16_t FILE_TRUNCATE = 0x10; // with FILE_WRITE: discard the old contents

// The open status of a name that is neither a regular file nor a folder.
constexpr int16_t FILE_NOT_REGULAR = ENOTSUP;

constexpr int32_t SEEK_FROM_START = 0;
constexpr int32_t SEEK_FROM_CURRENT = 1;
constexpr int32_t SEEK_FROM_END = 2;

FileHandle fileOpen(const char* name, int16_t mode);
// The handle becomes INVALID_FILE.
void fileClose(FileHandle& handle);
// Reads up to count bytes; fewer only at the end of the file or on failure.
uint32_t fileRead(FileHandle& handle, uint32_t count, void* buffer);
uint32_t fileWrite(FileHandle& handle, uint32_t count, const void* buffer);
int32_t fileSeek(FileHandle& handle, int32_t method, int64_t offset);
int64_t fileTell(FileHandle& handle);

// Replaces the file at path with exactly these bytes without ever leaving a half-written file:
// the bytes go to a temporary file ".<name>.save-XXXXXX" in the same folder, which is flushed to disk
// and then renamed over the old one. A symbolic link stays a link: the file it leads to is the
// one replaced. An existing file keeps its permissions; a new one gets 0644 less the umask.
// Returns 0, the system's error number when the temporary file cannot be made or renamed (EISDIR
// or FILE_NOT_REGULAR when path is not a regular file), or -1 when the write or flush fails.
int32_t replaceFileContents(const std::string& path, std::span<const uint8_t> bytes);

// Removes what saves that were cut short (a killed program, a power cut) left beside the file at
// path: temporaries of replaceFileContents' naming, regular files of this user. A temporary that
// a save in progress still holds is left alone, so a second program saving the same file at the
// same moment loses nothing. Any other name is the user's: the "<name>.XXXXXX" of earlier
// versions too, which a copy such as "zev.ee.backup" matches. Returns the number of files removed.
int32_t removeStaleTemporaries(const std::string& path);

// Reads a whole file (up to maxBytes) into out. Returns 0 or a file status as above.
int32_t readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes);

// What a file status stands for, for messages: the system's text for an error number ("not a
// regular file" for FILE_NOT_REGULAR), a few words for the negative statuses.
const char* fileStatusReason(int32_t status);
// "<path>: <reason>".
std::string fileFailureText(const std::string& path, int32_t status);

}  // namespace zev
