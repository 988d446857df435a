#pragma once
// One scratch file per fuzz process, for readers that take a file rather than bytes. It is
// removed when the process exits.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zev::fuzz {

// A plain array, so the exit handler can still read it after static objects are gone.
inline char scratch[4096];

inline const char* scratchFile() {
  if (!scratch[0]) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/zev-fuzz-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    pattern.copy(scratch, sizeof scratch - 1);
    std::atexit([] { ::unlink(scratch); });
  }
  return scratch;
}

// Makes the scratch file hold exactly these bytes.
inline bool writeScratch(const uint8_t* data, size_t size) {
  const int fd = ::open(scratchFile(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

}  // namespace zev::fuzz
