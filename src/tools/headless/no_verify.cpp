/*
 * Prints to stderr that verification is unavailable and returns 2, whatever the options.
 */
#include <cstdio>

#include "tools/headless/verify.h"

namespace zev::headless {

int runVerifier(const VerifyOptions&) {
  std::fputs("zevheadless: this build has no verifier (it locks itself in with the Linux kernel's sandbox)\n", stderr);
  return 2;
}

}  // namespace zev::headless
