#pragma once
// The verifier plays replays that strangers send. Before it reads one it locks itself in, as far
// as the kernel allows an ordinary user: files it may read are only the ones named here (the
// game's data; the replay is already open), it may write, make or remove none, it opens no
// socket, starts no program, signals and traces no other process. docs/ranking-server.md says
// what each layer does and what is left when the kernel lacks one.

#include <string>
#include <vector>

namespace zev::headless {

struct SandboxReport {
  int landlockAbi = 0;   // 0: no Landlock, files and TCP are left to the seccomp filter and the caller
  bool seccomp = false;  // the system-call filter is in place
  std::string problem;   // what failed, for stderr
};

// Irreversible for the process and anything it would start.
SandboxReport lockDown(const std::vector<std::string>& readableFiles);

}  // namespace zev::headless
