#pragma once
// The number a status shows the player. The boot's error lines show a failed open's system error
// number, and players compare those numbers between machines, so they are always given as Linux
// numbers: a C library that numbers its errors otherwise (the browser build's has ENOENT
// as 44) has them translated here, where they are shown, not in the file layer.

#include <cerrno>
#include <cstdint>

namespace zev {

// status unchanged unless it is a positive system error number of a kind the file layer meets.
constexpr int32_t shownStatus(int32_t status) {
  switch (status) {
    case EPERM: return 1;
    case ENOENT: return 2;
    case EIO: return 5;
    case EBADF: return 9;
    case ENOMEM: return 12;
    case EACCES: return 13;
    case EBUSY: return 16;
    case EEXIST: return 17;
    case ENOTDIR: return 20;
    case EISDIR: return 21;
    case EINVAL: return 22;
    case ENFILE: return 23;
    case EMFILE: return 24;
    case EFBIG: return 27;
    case ENOSPC: return 28;
    case EROFS: return 30;
    case ENAMETOOLONG: return 36;
    case ELOOP: return 40;
    case EOVERFLOW: return 75;
    default: return status;
  }
}

}  // namespace zev
