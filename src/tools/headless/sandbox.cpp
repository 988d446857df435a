#include "tools/headless/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A sanitizer's leak checker stops the world with a traced process of its own: such a build
// lets the verifier fork and trace.
#if defined(__SANITIZE_ADDRESS__)
#define ZEV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEV_LEAK_CHECKED 1
#endif
#endif

namespace zev::headless {
namespace {

// Landlock's kernel interface, as its documentation fixes it; later versions of the ABI add
// rights that older kernels do not know and must not be asked for.
constexpr uint32_t LANDLOCK_VERSION_QUERY = 1;
constexpr int LANDLOCK_PATH_BENEATH = 1;
constexpr uint64_t FS_EXECUTE = 1ull << 0, FS_WRITE_FILE = 1ull << 1, FS_READ_FILE = 1ull << 2,
                   FS_READ_DIR = 1ull << 3;
constexpr uint64_t FS_ABI1 = (1ull << 13) - 1;  // execute, read, write, make and remove of every kind
constexpr uint64_t FS_REFER = 1ull << 13, FS_TRUNCATE = 1ull << 14, FS_IOCTL_DEV = 1ull << 15;
constexpr uint64_t NET_BIND_TCP = 1ull << 0, NET_CONNECT_TCP = 1ull << 1;
constexpr uint64_t SCOPE_ABSTRACT_UNIX = 1ull << 0, SCOPE_SIGNAL = 1ull << 1;

struct RulesetAttr {
  uint64_t handledFs;
  uint64_t handledNet;  // ABI 4
  uint64_t scoped;      // ABI 6
};

struct PathBeneathAttr {
  uint64_t allowed;
  int32_t parentFd;
} __attribute__((packed));

#if defined(SYS_landlock_create_ruleset) && defined(SYS_landlock_add_rule) && defined(SYS_landlock_restrict_self)
int landlock(const std::vector<std::string>& readable, std::string& problem) {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_VERSION_QUERY);
  if (abi < 1) {
    problem = "no Landlock in this kernel";
    return 0;
  }
  RulesetAttr attr{};
  attr.handledFs = FS_ABI1 | (abi >= 2 ? FS_REFER : 0) | (abi >= 3 ? FS_TRUNCATE : 0) | (abi >= 5 ? FS_IOCTL_DEV : 0);
  attr.handledNet = abi >= 4 ? NET_BIND_TCP | NET_CONNECT_TCP : 0;
  attr.scoped = abi >= 6 ? SCOPE_ABSTRACT_UNIX | SCOPE_SIGNAL : 0;
  const std::size_t size = abi >= 6 ? sizeof attr : abi >= 4 ? offsetof(RulesetAttr, scoped) : offsetof(RulesetAttr, handledNet);
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset < 0) {
    problem = std::string("Landlock ruleset: ") + std::strerror(errno);
    return 0;
  }
  std::vector<std::pair<std::string, uint64_t>> rules;
  for (const std::string& path : readable) rules.emplace_back(path, FS_READ_FILE);
#if defined(ZEV_LEAK_CHECKED)
  // The leak checker reads the process's threads and maps from /proc at the end.
  rules.emplace_back("/proc", FS_READ_FILE | FS_READ_DIR);
#endif
  for (const auto& [path, access] : rules) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) continue;  // the game reports a missing file itself
    PathBeneathAttr rule{access, fd};
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_PATH_BENEATH, &rule, 0) != 0)
      problem = path + ": " + std::strerror(errno);
    ::close(fd);
  }
  const bool locked = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  if (!locked) problem = std::string("Landlock: ") + std::strerror(errno);
  ::close(ruleset);
  return locked ? static_cast<int>(abi) : 0;
}
#else
int landlock(const std::vector<std::string>&, std::string& problem) {
  problem = "built without Landlock";
  return 0;
}
#endif

#if defined(__x86_64__)
constexpr uint32_t ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t ARCH = 0;
#endif

constexpr uint32_t DENY = SECCOMP_RET_ERRNO | EPERM;
constexpr uint32_t WRITE_FLAGS = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

struct Filter {
  std::vector<sock_filter> code;
  void put(uint16_t op, uint32_t k, uint8_t jt = 0, uint8_t jf = 0) { code.push_back({op, jt, jf, k}); }
  void loadNumber() { put(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)); }
  // The low half of an argument (these are little-endian machines).
  void loadArgument(int n) { put(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * n)); }
  void ret(uint32_t action) { put(BPF_RET | BPF_K, action); }
  void deny(long nr) {
    put(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1);
    ret(DENY);
  }
  // A call allowed only on this process itself (or its own group, pid 0).
  void selfOnly(long nr, int argument, bool zeroToo, uint32_t self) {
    put(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, zeroToo ? 5 : 4);
    loadArgument(argument);
    put(BPF_JMP | BPF_JEQ | BPF_K, self, zeroToo ? 2 : 1, 0);
    if (zeroToo) put(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0);
    ret(DENY);
    ret(SECCOMP_RET_ALLOW);
  }
  // A call allowed unless the argument has one of the bits (deny) or lacks all of them.
  void flagged(long nr, int argument, uint32_t bits, bool denyWhenSet) {
    put(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 4);
    loadArgument(argument);
    put(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1);
    ret(denyWhenSet ? DENY : SECCOMP_RET_ALLOW);
    ret(denyWhenSet ? SECCOMP_RET_ALLOW : DENY);
  }
  void equals(long nr, int argument, uint32_t value) {
    put(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 4);
    loadArgument(argument);
    put(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1);
    ret(DENY);
    ret(SECCOMP_RET_ALLOW);
  }
};

// Calls that reach the network, other processes or the file system's contents, and a few that
// only a compromised program would make.
constexpr long DENIED[] = {
    SYS_socket, SYS_socketpair, SYS_connect, SYS_bind, SYS_listen, SYS_accept, SYS_accept4,
    SYS_execve, SYS_execveat, SYS_process_vm_readv, SYS_process_vm_writev,
    SYS_pidfd_open, SYS_pidfd_send_signal, SYS_pidfd_getfd, SYS_kcmp, SYS_setns, SYS_unshare,
    SYS_mount, SYS_umount2, SYS_pivot_root, SYS_chroot, SYS_bpf, SYS_perf_event_open, SYS_userfaultfd,
    SYS_io_uring_setup, SYS_io_uring_enter, SYS_io_uring_register, SYS_keyctl, SYS_add_key, SYS_request_key,
    SYS_name_to_handle_at, SYS_open_by_handle_at, SYS_openat2, SYS_clone3,
    SYS_unlinkat, SYS_renameat, SYS_renameat2, SYS_mkdirat, SYS_linkat, SYS_symlinkat, SYS_mknodat,
    SYS_fchmod, SYS_fchmodat, SYS_fchown, SYS_fchownat, SYS_truncate, SYS_ftruncate,
#if defined(__x86_64__) && !defined(ZEV_LEAK_CHECKED)
    SYS_fork, SYS_vfork,
#endif
#if defined(__x86_64__)
    SYS_unlink, SYS_rename, SYS_mkdir, SYS_rmdir, SYS_link, SYS_symlink, SYS_mknod,
    SYS_chmod, SYS_chown, SYS_lchown, SYS_creat, SYS_iopl, SYS_ioperm,
#endif
};

bool seccomp(std::string& problem) {
  if (ARCH == 0) {
    problem = "no system-call filter for this machine";
    return false;
  }
  const uint32_t self = static_cast<uint32_t>(::getpid());
  Filter f;
  f.put(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
  f.put(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0);
  f.ret(SECCOMP_RET_KILL_PROCESS);
  f.loadNumber();
#if defined(__x86_64__)
  f.put(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1);  // the x32 calls
  f.ret(DENY);
#endif
  for (long nr : DENIED) f.deny(nr);
#if !defined(ZEV_LEAK_CHECKED)
  // Threads, never processes.
  f.deny(SYS_ptrace);
  f.flagged(SYS_clone, 0, CLONE_THREAD, false);
#endif
  f.selfOnly(SYS_kill, 0, true, self);
  f.selfOnly(SYS_tkill, 0, false, self);
  f.selfOnly(SYS_tgkill, 0, false, self);
  f.selfOnly(SYS_rt_sigqueueinfo, 0, false, self);
  f.selfOnly(SYS_rt_tgsigqueueinfo, 0, false, self);
  f.flagged(SYS_openat, 2, WRITE_FLAGS, true);
#if defined(__x86_64__)
  f.flagged(SYS_open, 1, WRITE_FLAGS, true);
#endif
  f.equals(SYS_ioctl, 1, TIOCSTI);
  f.ret(SECCOMP_RET_ALLOW);
  sock_fprog program{static_cast<unsigned short>(f.code.size()), f.code.data()};
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    problem = std::string("system-call filter: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

SandboxReport lockDown(const std::vector<std::string>& readableFiles) {
  SandboxReport report;
  // Neither layer may be undone, and no program started later gains rights.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    report.problem = std::string("no_new_privs: ") + std::strerror(errno);
    return report;
  }
  report.landlockAbi = landlock(readableFiles, report.problem);
  std::string problem;
  report.seccomp = seccomp(problem);
  if (!problem.empty()) report.problem += (report.problem.empty() ? "" : "; ") + problem;
  return report;
}

}  // namespace zev::headless
