#pragma once
// Runs a zevdata command group in this process and collects what it printed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/data/commands.h"

namespace zev::test {

struct CommandResult {
  int exitCode;
  std::string out;
  std::string err;
};

inline CommandResult runCommand(int (*command)(const data::Args&), const data::Args& args) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int code = command(args);
  std::fflush(nullptr);
  CommandResult result{code, ::testing::internal::GetCapturedStdout(),
                       ::testing::internal::GetCapturedStderr()};
  return result;
}

}  // namespace zev::test
