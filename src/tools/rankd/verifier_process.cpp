#include "tools/rankd/verifier_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zev::rankd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t OUTPUT_MAX = 64 * 1024;
constexpr std::size_t ERRORS_MAX = 16 * 1024;
constexpr int REPLAY_FD = 3;
constexpr rlim_t OPEN_FILES = 64;
// Passed on so that a sanitizer build of the verifier reports the way the caller asked.
constexpr const char* PASSED_ON[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// The child's own network: a namespace where the caller may make one, else one inside a new user
// namespace (an ordinary user); 0, 1, or 2 when neither was allowed.
int isolateNetwork() {
  if (::unshare(CLONE_NEWNET) == 0) return 0;
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) return 1;
  return 2;
}

void limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit l{soft, hard};
  ::setrlimit(resource, &l);
}

// Everything the child needs, made before the fork: after it only system calls are made.
struct Launch {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string work;
  std::vector<char*> argv;
  std::vector<char*> envp;

  void seal() {
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// Reads what is there without blocking; false at the end of the stream.
bool drain(int fd, std::string& into, std::size_t max) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (into.size() < max) into.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), max - into.size()));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// A copy of fd above the descriptors the child is given, so that no dup2 there is a no-op that
// would leave close-on-exec set, or overwrites a source it has yet to move.
int above(int fd) {
  if (fd < 0) return fd;
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

int replayFile(std::span<const uint8_t> replay) {
  const int fd = ::memfd_create("replay", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < replay.size()) {
    const ssize_t n = ::write(fd, replay.data() + done, replay.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  // Sealed: the child reads exactly these bytes and can change none of them.
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

VerifierRun runVerifier(const VerifierSettings& s, std::span<const uint8_t> replay,
                        const std::function<bool()>& keepGoing) {
  VerifierRun run;
  const Clock::time_point start = Clock::now();
  std::string parent = s.workParent;
  if (parent.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    parent = tmp && *tmp ? tmp : "/tmp";
  }
  std::string work = parent + "/zevrankd-verify-XXXXXX";
  if (!::mkdtemp(work.data())) {
    run.problem = "no working folder in " + parent + ": " + std::strerror(errno);
    return run;
  }
  Launch launch;
  launch.work = work;
  launch.env = {"APPDATA=" + work, "HOME=" + work, "TMPDIR=" + work};
  if (!s.dataFolder.empty()) launch.env.push_back("ZEV_DATA_DIR=" + s.dataFolder);
  for (const char* name : PASSED_ON)
    if (const char* value = std::getenv(name)) launch.env.push_back(std::string(name) + "=" + value);
  launch.args = {s.program, "--verify", "/dev/fd/" + std::to_string(REPLAY_FD), "--verify-bytes",
                 std::to_string(s.maxReplayBytes), "--verify-frames", std::to_string(s.maxFrames)};
  launch.seal();

  const int input = above(replayFile(replay));
  const int null = above(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  bool ready = input >= 0 && null >= 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0;
  out[1] = above(out[1]);
  err[1] = above(err[1]);
  ready = ready && out[1] >= 0 && err[1] >= 0;
  const rlim_t cpu = static_cast<rlim_t>(std::max(1.0, std::ceil(s.cpuSeconds)));
  const pid_t pid = ready ? ::fork() : -1;
  if (pid == 0) {
    ::setpgid(0, 0);
    // A server killed outright takes its verifiers with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    isolateNetwork();
    // The soft limit lets the verifier say so; the hard one a second later kills it.
    limit(RLIMIT_CPU, cpu, cpu + 1);
    if (s.memoryBytes) limit(RLIMIT_AS, s.memoryBytes, s.memoryBytes);
    limit(RLIMIT_FSIZE, 0, 0);
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_NOFILE, OPEN_FILES, OPEN_FILES);
    if (::dup2(null, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 || ::dup2(input, REPLAY_FD) < 0)
      ::_exit(126);
    ::close_range(REPLAY_FD + 1, ~0u, 0);
    if (::chdir(launch.work.c_str()) != 0) ::_exit(126);
    ::execve(launch.argv[0], launch.argv.data(), launch.envp.data());
    ::_exit(127);
  }
  for (int fd : {input, null, out[1], err[1]})
    if (fd >= 0) ::close(fd);
  if (pid < 0) {
    run.problem = std::string("cannot start the verifier: ") + std::strerror(errno);
    for (int fd : {out[0], err[0]})
      if (fd >= 0) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove(work, ignored);
    return run;
  }
  ::setpgid(pid, pid);  // also from here, so that the group exists before any kill

  for (int fd : {out[0], err[0]}) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.wallSeconds));
  bool outOpen = true, errOpen = true;
  Clock::time_point asked = start;
  while (outOpen || errOpen) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      run.end = VerifierRun::End::WALL_CLOCK;
      break;
    }
    if (keepGoing && now - asked >= std::chrono::seconds(1)) {
      asked = now;
      if (!keepGoing()) {
        run.end = VerifierRun::End::STOPPED;
        break;
      }
    }
    const auto wait = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(250));
    pollfd fds[2] = {{out[0], static_cast<short>(outOpen ? POLLIN : 0), 0}, {err[0], static_cast<short>(errOpen ? POLLIN : 0), 0}};
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1;
    if (::poll(fds, 2, ms) < 0 && errno != EINTR) break;
    if (outOpen && fds[0].revents) outOpen = drain(out[0], run.output, OUTPUT_MAX);
    if (errOpen && fds[1].revents) errOpen = drain(err[0], run.errors, ERRORS_MAX);
  }
  if (run.end == VerifierRun::End::WALL_CLOCK || run.end == VerifierRun::End::STOPPED) ::kill(-pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Whatever the group started is gone with it.
  ::kill(-pid, SIGKILL);
  ::close(out[0]);
  ::close(err[0]);
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (run.end == VerifierRun::End::NOT_STARTED) {
    if (WIFSIGNALED(status)) {
      run.end = VerifierRun::End::KILLED_BY_SIGNAL;
      run.signal = WTERMSIG(status);
    } else {
      run.end = VerifierRun::End::EXITED;
      run.exitCode = WEXITSTATUS(status);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return run;
}

std::string networkIsolation() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(isolateNetwork());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "unknown (no child could be made)";
  switch (WEXITSTATUS(status)) {
    case 0: return "a network namespace of its own";
    case 1: return "a network namespace of its own, in a user namespace";
    default: return "no network namespace allowed here; the verifier's system-call filter refuses sockets";
  }
}

}  // namespace zev::rankd
