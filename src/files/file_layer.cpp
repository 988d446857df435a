#include "files/file_layer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {
namespace {

int16_t fileStatus = 0;

void setStatus(int value) { fileStatus = static_cast<int16_t>(value); }

}  // namespace

FileHandle fileOpen(const char* name, int16_t mode) {
  int flags = O_CLOEXEC;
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
    setStatus(errno);
    return INVALID_FILE;
  }
  // A folder is not a file the programs can use; refuse it at the open, where the original
  // system refused it too.
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    setStatus(EISDIR);
    return INVALID_FILE;
  }
  setStatus(0);
  return fd;
}

void fileClose(FileHandle handle) {
  if (handle != INVALID_FILE) ::close(handle);
  setStatus(0);
}

uint32_t fileRead(FileHandle handle, uint32_t count, void* buffer) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::read(handle, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setStatus(-1);
      return done;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  setStatus(0);
  return done;
}

uint32_t fileWrite(FileHandle handle, uint32_t count, const void* buffer) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setStatus(-1);
      return done;
    }
    if (n == 0) {
      setStatus(-1);
      return done;
    }
    done += static_cast<uint32_t>(n);
  }
  setStatus(0);
  return done;
}

int32_t fileSeek(FileHandle handle, int32_t method, int64_t offset) {
  int whence = method == SEEK_FROM_CURRENT ? SEEK_CUR : method == SEEK_FROM_END ? SEEK_END : SEEK_SET;
  if (method < 0 || method > 2) {
    setStatus(EINVAL);
    return EINVAL;
  }
  if (::lseek(handle, static_cast<off_t>(offset), whence) < 0) {
    setStatus(errno);
    return errno;
  }
  setStatus(0);
  return 0;
}

int64_t fileTell(FileHandle handle) {
  off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0) {
    setStatus(-1);
    return -1;
  }
  setStatus(0);
  return position;
}

int16_t lastFileStatus() { return fileStatus; }

int32_t replaceFileContents(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty() || path.size() + 16 >= PATH_MAX) return ENAMETOOLONG;
  std::string folder = ".";
  std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);

  // The new file takes over the old one's permissions; a new file gets the usual 0666 & ~umask.
  mode_t permissions;
  struct stat old;
  if (::stat(path.c_str(), &old) == 0) {
    permissions = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    permissions = 0666 & ~mask;
  }

  std::string temporary = path + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  ::fchmod(fd, permissions);

  int32_t status = 0;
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
  if (::close(fd) != 0 && status == 0) status = -1;
  if (status == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) status = errno;
  if (status != 0) {
    ::unlink(temporary.c_str());
    return status;
  }
  // Make the rename itself durable.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return 0;
}

int32_t readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  out.clear();
  FileHandle file = fileOpen(path.c_str(), FILE_READ);
  if (file == INVALID_FILE) return lastFileStatus();
  uint8_t block[65536];
  while (out.size() < maxBytes) {
    uint64_t want = maxBytes - out.size();
    if (want > sizeof block) want = sizeof block;
    uint32_t got = fileRead(file, static_cast<uint32_t>(want), block);
    if (lastFileStatus() != 0) {
      fileClose(file);
      setStatus(-1);
      return -1;
    }
    out.insert(out.end(), block, block + got);
    if (got < want) break;
  }
  fileClose(file);
  return 0;
}

}  // namespace zev
