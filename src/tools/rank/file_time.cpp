/*
 * Asks statx for a file's birth and modification times and converts one to Windows file time.
 */
#include "tools/rank/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "game/ranking_password.h"

namespace zev::dialogs {

bool fileCreationTime(const std::string& path, uint64_t& windowsTime) {
  struct statx info;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return false;
  // statx can succeed without a birth time; stx_mask tells whether it was filled.
  const struct statx_timestamp& time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  windowsTime = windowsFileTime(time.tv_sec, time.tv_nsec);
  return true;
}

}  // namespace zev::dialogs
