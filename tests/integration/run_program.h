#pragma once
// Runs one of the project's programs with arguments, an environment and a working folder.

#include <string>
#include <vector>

namespace zev::test {

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {}, const std::string& folder = "");

}  // namespace zev::test
