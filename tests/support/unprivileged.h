#pragma once
// Runs a piece of a test as an unprivileged user, so that permissions mean what they mean to a
// player (root reads a file of mode 000 all the same).

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zev::test {

constexpr int CANNOT_DROP_PRIVILEGES = 255;

// Runs body as "nobody" in a child process (in this process when it is not root anyway) and
// returns its exit code, 0 to 254; CANNOT_DROP_PRIVILEGES when the user cannot be changed. The
// body must not use the test framework: it reports through its result.
inline int runUnprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  const pid_t pid = ::fork();
  if (pid < 0) return CANNOT_DROP_PRIVILEGES;
  if (pid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0)
      ::_exit(CANNOT_DROP_PRIVILEGES);
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return CANNOT_DROP_PRIVILEGES;
  return WEXITSTATUS(status);
}

// The user runUnprivileged runs as, for making files it owns.
inline uid_t unprivilegedUser() {
  if (::geteuid() != 0) return ::geteuid();
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

}  // namespace zev::test
