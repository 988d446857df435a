#pragma once
// The verifier (zevheadless --verify) in a process of its own, for each replay a stranger sent:
// the replay goes in as an open descriptor (a sealed memory file), the working folder is an
// empty one made for the run, the environment names nothing but that folder (and where the data
// is), the network is a namespace of its own where the kernel allows one, and the kernel holds it
// to its CPU time, address space, file size (none) and open files. The parent kills it when the
// wall clock runs out. The verifier locks itself in further before it reads the replay
// (tools/headless/sandbox.h).

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zev::rankd {

struct VerifierSettings {
  std::string program;        // zevheadless
  std::string dataFolder;     // ZEV_DATA_DIR for it; empty: where it finds the data itself
  std::string workParent;     // where the empty working folders are made; empty: $TMPDIR or /tmp
  double cpuSeconds = 30;
  uint64_t memoryBytes = 512u << 20;  // address space; 0: no limit (a sanitizer build)
  double wallSeconds = 60;
  uint64_t maxReplayBytes = 4u << 20;
  uint64_t maxFrames = 5ull * 60 * 60 * 60;
};

struct VerifierRun {
  enum class End { EXITED, KILLED_BY_SIGNAL, WALL_CLOCK, STOPPED, NOT_STARTED };
  End end = End::NOT_STARTED;
  int exitCode = -1;
  int signal = 0;
  std::string output;  // its standard output (at most 64 KiB): the verdict line
  std::string errors;  // its standard error (at most 16 KiB), for the log
  double cpuSeconds = 0;
  double wallSeconds = 0;
  std::string problem;  // NOT_STARTED: why
};

// Runs the verifier on the replay. keepGoing is asked about once a second while it runs; false
// (the lease is lost, the server stops) kills it and ends the run as STOPPED.
VerifierRun runVerifier(const VerifierSettings& settings, std::span<const uint8_t> replay,
                        const std::function<bool()>& keepGoing = {});

// What the children get of the network: "a network namespace of its own", or why not (the
// verifier's own filter still refuses every socket). Tried once, in a child that does nothing else.
std::string networkIsolation();

}  // namespace zev::rankd
