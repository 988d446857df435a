#include "files/file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/status.h"

namespace zev {
namespace {

void setStatus(FileHandle& handle, int value) { handle.status = static_cast<int16_t>(value); }

int16_t notRegularStatus(mode_t mode) { return S_ISDIR(mode) ? EISDIR : FILE_NOT_REGULAR; }

// A save's temporary beside the file: ".NAME.save-XXXXXX", a name no user gives a file of their
// own, so that the clean-up can take every such name and no other.
constexpr const char TEMPORARY_MARKER[] = ".save-";
constexpr const char TEMPORARY_LETTERS_PATTERN[] = "XXXXXX";
constexpr std::size_t TEMPORARY_LETTERS = 6;
// What the temporary's name adds to the file's: the leading dot, the marker and the letters.
constexpr std::size_t TEMPORARY_EXTRA = 1 + sizeof TEMPORARY_MARKER - 1 + TEMPORARY_LETTERS;
constexpr int MAX_LINKS = 40;

std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that a chain of symbolic links starting at path ends at: path itself when it is no
// link, or the name a link leads to that does not exist yet. 0 or the system's error number.
int32_t followLinks(const std::string& path, std::string& out) {
  std::string current = path;
  for (int hop = 0; hop <= MAX_LINKS; ++hop) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), target, sizeof target);
    if (n < 0) {
      if (errno != EINVAL && errno != ENOENT) return errno;
      out = current;
      return 0;
    }
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof target) return ENAMETOOLONG;
    const std::string next(target, static_cast<std::size_t>(n));
    current = next[0] == '/' ? next : folderOf(current) + "/" + next;
    if (current.size() + TEMPORARY_EXTRA >= PATH_MAX) return ENAMETOOLONG;
  }
  return ELOOP;
}

int lockFile(int fd, int how) {
  int result;
  do {
    result = ::flock(fd, how);
  } while (result != 0 && errno == EINTR);
  return result;
}

// A new temporary beside target, locked while it is open: the lock tells a save in progress from
// the leftovers of one that was cut short. -1 with status set when none can be made.
int makeTemporary(const std::string& target, std::string& name, int32_t& status) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = folderOf(target) + "/." + baseOf(target) + TEMPORARY_MARKER + TEMPORARY_LETTERS_PATTERN;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      status = errno;
      return -1;
    }
    // Where the file system has no locks, clean-ups cannot lock either and leave it alone.
    const bool locked = lockFile(fd, LOCK_EX) == 0;
    // A clean-up may have removed it between its creation and the lock; then make another.
    struct stat info;
    if (!locked || (::fstat(fd, &info) == 0 && info.st_nlink > 0)) return fd;
    ::close(fd);
  }
  status = EAGAIN;
  return -1;
}

bool isTemporaryOf(const char* name, const std::string& base) {
  const std::string prefix = "." + base + TEMPORARY_MARKER;
  const std::size_t length = std::strlen(name);
  if (length != prefix.size() + TEMPORARY_LETTERS || prefix.compare(0, prefix.size(), name, prefix.size()) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < length; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool removeIfStale(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held;
  struct stat now;
  // With the lock taken no save holds the file, so none can rename it before the unlink, and a
  // name that still leads to the same file is a leftover.
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
      lockFile(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(name.c_str(), &now) == 0 &&
      now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
    removed = ::unlink(name.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

FileHandle fileOpen(const char* name, int16_t mode) {
  FileHandle handle;
  // Opening a device can do things of its own, and opening a pipe waits for its other end, so
  // anything but a regular file is turned away before the open where that can be seen.
  struct stat info;
  if (::stat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
    setStatus(handle, notRegularStatus(info.st_mode));
    return handle;
  }
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (mode & 3) {
    case 0:
    case 1:
      flags |= O_RDONLY;
      break;
    case 2:
      flags |= O_WRONLY | O_CREAT;
      if (mode & FILE_TRUNCATE) flags |= O_TRUNC;
      break;
    default:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  int fd;
  do {
    fd = ::open(name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    setStatus(handle, errno);
    return handle;
  }
  // The name may have been given to something else since the check.
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    const int status = known ? notRegularStatus(info.st_mode) : errno;
    ::close(fd);
    setStatus(handle, status);
    return handle;
  }
  // Regular files never block; the flag only kept the open itself from waiting.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle.fd = fd;
  setStatus(handle, 0);
  return handle;
}

void fileClose(FileHandle& handle) {
  if (handle != INVALID_FILE) ::close(handle.fd);
  handle.fd = INVALID_FILE.fd;
  setStatus(handle, 0);
}

uint32_t fileRead(FileHandle& handle, uint32_t count, void* buffer) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::read(handle.fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setStatus(handle, -1);
      return done;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  setStatus(handle, 0);
  return done;
}

uint32_t fileWrite(FileHandle& handle, uint32_t count, const void* buffer) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle.fd, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setStatus(handle, -1);
      return done;
    }
    if (n == 0) {
      setStatus(handle, -1);
      return done;
    }
    done += static_cast<uint32_t>(n);
  }
  setStatus(handle, 0);
  return done;
}

int32_t fileSeek(FileHandle& handle, int32_t method, int64_t offset) {
  int whence = method == SEEK_FROM_CURRENT ? SEEK_CUR : method == SEEK_FROM_END ? SEEK_END : SEEK_SET;
  if (method < 0 || method > 2) {
    setStatus(handle, EINVAL);
    return EINVAL;
  }
  if (::lseek(handle.fd, static_cast<off_t>(offset), whence) < 0) {
    setStatus(handle, errno);
    return errno;
  }
  setStatus(handle, 0);
  return 0;
}

int64_t fileTell(FileHandle& handle) {
  off_t position = ::lseek(handle.fd, 0, SEEK_CUR);
  if (position < 0) {
    setStatus(handle, -1);
    return -1;
  }
  setStatus(handle, 0);
  return position;
}

int32_t replaceFileContents(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty() || path.size() + TEMPORARY_EXTRA >= PATH_MAX) return ENAMETOOLONG;
  std::string target;
  if (int32_t status = followLinks(path, target); status != 0) return status;
  const std::string folder = folderOf(target);

  // The new file takes over the old one's permissions; a new file gets 0644 less the umask.
  mode_t permissions;
  struct stat old;
  if (::stat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return notRegularStatus(old.st_mode);
    permissions = old.st_mode & 07777;
  } else if (errno == ENOENT) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    permissions = 0644 & ~mask;
  } else {
    return errno;
  }

  std::string temporary;
  int32_t status = 0;
  const int fd = makeTemporary(target, temporary, status);
  if (fd < 0) return status;

  const uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status = -1;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (status == 0 && ::fsync(fd) != 0) status = -1;
  if (status == 0) ::fchmod(fd, permissions);
  // Renamed while still locked, so no clean-up can take it first.
  if (status == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) status = errno;
  if (status != 0) ::unlink(temporary.c_str());
  ::close(fd);
  if (status != 0) return status;
  // Make the rename itself durable.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return 0;
}

int32_t removeStaleTemporaries(const std::string& path) {
  std::string target;
  if (path.empty() || followLinks(path, target) != 0) return 0;
  const std::string folder = folderOf(target);
  const std::string base = baseOf(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int32_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (isTemporaryOf(entry->d_name, base) && removeIfStale(folder + "/" + entry->d_name)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

int32_t readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  out.clear();
  FileHandle file = fileOpen(path.c_str(), FILE_READ);
  if (file == INVALID_FILE) return file.status;
  uint8_t block[65536];
  while (out.size() < maxBytes) {
    uint64_t want = maxBytes - out.size();
    if (want > sizeof block) want = sizeof block;
    uint32_t got = fileRead(file, static_cast<uint32_t>(want), block);
    if (file.status != 0) {
      fileClose(file);
      return -1;
    }
    out.insert(out.end(), block, block + got);
    if (got < want) break;
  }
  fileClose(file);
  return 0;
}

const char* fileStatusReason(int32_t status) {
  switch (status) {
    case STATUS_OK:
      return "no error";
    case FILE_NOT_REGULAR:
      return "not a regular file";
    case STATUS_FAILED:
      return "a read or write failed";
    case STATUS_READ_FAILED:
      return "the file ends early or cannot be read";
    case STATUS_BAD_PARAMETER:
      return "its size or check value is wrong";
    case STATUS_BAD_FORMAT:
      return "damaged data";
    default:
      return status > 0 ? std::strerror(status) : "failed";
  }
}

std::string fileFailureText(const std::string& path, int32_t status) { return path + ": " + fileStatusReason(status); }

}  // namespace zev
