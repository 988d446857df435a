// The verifier's sandbox, locked in a child process that then tries what a replay that took over
// the verifier would try: each must fail, while reading the data it was given still works.
#include "tools/headless/sandbox.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace zev {
namespace {

// The exit code of a child that locks itself in and then runs `attempt`: 0 when the attempt
// succeeded, 1 when it failed, 2 when no layer of the sandbox could be had.
int inSandbox(const std::vector<std::string>& readable, const std::function<bool()>& attempt) {
  const pid_t pid = fork();
  if (pid == 0) {
    const headless::SandboxReport report = headless::lockDown(readable);
    if (report.landlockAbi == 0 && !report.seccomp) _exit(2);
    _exit(attempt() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool opens(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

TEST(VerifierSandbox, AllowsReadingTheDataAndNothingElse) {
  test::TempDir dir;
  test::writeBytes(dir.file("zev.dat"), {1, 2, 3});
  test::writeBytes(dir.file("secret"), {4, 5, 6});
  const std::vector<std::string> data = {dir.file("zev.dat")};
  const pid_t parent = getpid();
  struct Case {
    const char* what;
    std::function<bool()> attempt;
    bool allowed;
  };
  const Case cases[] = {
      {"reading the data", [&] { return opens(dir.file("zev.dat"), O_RDONLY); }, true},
      {"writing the data", [&] { return opens(dir.file("zev.dat"), O_WRONLY); }, false},
      {"making a file", [&] { return opens(dir.file("new"), O_WRONLY | O_CREAT); }, false},
      {"removing a file", [&] { return ::unlink(dir.file("secret").c_str()) == 0; }, false},
      {"a socket", [] { return ::socket(AF_INET, SOCK_STREAM, 0) >= 0; }, false},
      {"a pair of sockets", [] {
         int fds[2];
         return ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0;
       }, false},
      // Started, /bin/true ends the child with 0 as a success would.
      {"starting a program", [] {
         char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
         ::execv("/bin/true", argv);
         return false;
       }, false},
#if !defined(__SANITIZE_ADDRESS__)
      {"a process of its own", [] {
         const pid_t child = ::fork();
         if (child == 0) _exit(0);
         return child > 0;
       }, false},
#endif
      {"a signal to another process", [&] { return ::kill(parent, 0) == 0; }, false},
      {"a signal to itself", [] { return ::kill(getpid(), 0) == 0; }, true},
  };
  for (const Case& c : cases) {
    const int code = inSandbox(data, c.attempt);
    if (code == 2) GTEST_SKIP() << "this kernel offers neither Landlock nor a system-call filter";
    EXPECT_EQ(code, c.allowed ? 0 : 1) << c.what;
  }
}

// Reading other files is Landlock's; without it the filter leaves reads open (the caller's empty
// working folder and the account it runs as are what remain).
TEST(VerifierSandbox, LandlockKeepsOtherFilesUnread) {
  test::TempDir dir;
  test::writeBytes(dir.file("zev.dat"), {1});
  test::writeBytes(dir.file("secret"), {2});
  const pid_t pid = fork();
  if (pid == 0) {
    const headless::SandboxReport report = headless::lockDown({dir.file("zev.dat")});
    if (report.landlockAbi == 0) _exit(2);
    _exit(opens(dir.file("secret"), O_RDONLY) || opens("/etc/passwd", O_RDONLY) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no Landlock in this kernel";
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace zev
