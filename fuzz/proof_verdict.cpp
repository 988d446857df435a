// What a verifier printed, judged: any output at all, and never a crash; an entry is proven only
// with the game's hash, as 16 hex digits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/ranking_password.h"
#include "tools/rankd/proof_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zev::rankd::CheckedPassword password = [] {
    zev::rankd::CheckedPassword p;
    zev::rankd::checkPassword(zev::makePassword(12345, 7, 203, 4), p);
    return p;
  }();
  zev::rankd::VerifierRun run;
  run.end = zev::rankd::VerifierRun::End::EXITED;
  run.exitCode = 0;
  run.output.assign(reinterpret_cast<const char*>(data), size);
  const zev::rankd::ProofAnswer answer = zev::rankd::judgeProof(password, run);
  if (answer.proven && (answer.gameHash.size() != 16 || !answer.reason.empty())) std::abort();
  if (!answer.proven && answer.reason.empty()) std::abort();
  return 0;
}
