// The verifier's process as the workers run it (its limits, what it is given) and how its answer
// is judged: nothing but a well-formed verdict of the same password's record proves an entry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "game/ranking_password.h"
#include "support/temp_dir.h"
#include "tools/rankd/proof_rules.h"
#include "tools/rankd/verifier_process.h"

namespace zev::rankd {
namespace {

const std::string CREDIT = std::string(ZEV_SOURCE_DIR) + "/tests/replays/credit.zrp";  // a 23-minute game
const std::string HIDDEN = std::string(ZEV_SOURCE_DIR) + "/tests/replays/hidden.zrp";  // a short one

// Gives a run that ended by itself, with code 0 unless a case asks for another; the fields not set
// here keep their defaults.
VerifierRun exited(const std::string& output, int code = 0) {
  VerifierRun r;
  r.end = VerifierRun::End::EXITED;
  r.exitCode = code;
  r.output = output;
  return r;
}

VerifierRun ended(VerifierRun::End end, int signal = 0) {
  VerifierRun r;
  r.end = end;
  r.signal = signal;
  return r;
}

// The record goes in unquoted, so a caller passes either a JSON object or the bare word null. The
// newline at the end belongs to a well-formed answer: the case that cuts it off is judged
// VERIFIER_FAILED.
std::string played(const std::string& record, const std::string& stopped = "end-of-replay") {
  return R"({"verdict":"played","stopped":")" + stopped + R"(","frames":4321,"record":)" + record +
         R"(,"record_trace":"0123456789abcdef"})" + "\n";
}

TEST(JudgeProof, OnlyAWellFormedVerdictOfThePasswordsRecordProves) {
  CheckedPassword password;
  // The password is built from the values that `same` spells out in JSON: score 12345, level 7,
  // character 203.
  ASSERT_EQ(checkPassword(makePassword(12345, 7, 203, 4), password), PasswordVerdict::OK);
  const std::string same = R"({"score":12345,"level":7,"hidden":false,"character":203})";
  struct Case {
    const char* what;
    VerifierRun run;
    const char* reason;  // "" for proven
  };
  // The first row is the one that proves. The mismatch rows change a single field of its record,
  // such as 12346 for 12345, so each field is shown to count by itself. Broken or unknown answers
  // fall to VERIFIER_FAILED, and the reason text "<b>hi</b>" is not passed on.
  const Case cases[] = {
      {"the same record", exited(played(same)), ""},
      {"another score", exited(played(R"({"score":12346,"level":7,"hidden":false,"character":203})")), reason::MISMATCH},
      {"the hidden mode", exited(played(R"({"score":12345,"level":7,"hidden":true,"character":203})")), reason::MISMATCH},
      {"another character", exited(played(R"({"score":12345,"level":7,"hidden":false,"character":204})")), reason::MISMATCH},
      {"no game ended", exited(played("null")), reason::NO_GAME},
      {"the frame limit", exited(played(same, "frame-limit")), reason::TOO_LONG},
      {"other rules", exited(R"({"verdict":"refused","reason":"other-rules"})" "\n"), reason::OTHER_RULES},
      {"no rules", exited(R"({"verdict":"refused","reason":"no-rules"})" "\n"), reason::NO_RULES},
      {"cut short", exited(R"({"verdict":"refused","reason":"cut-short"})" "\n"), reason::DAMAGED},
      {"its CPU time", exited(R"({"verdict":"refused","reason":"cpu-limit"})" "\n"), reason::CPU_TIME},
      {"a reason it has no word for", exited(R"({"verdict":"refused","reason":"<b>hi</b>"})" "\n"), reason::VERIFIER_FAILED},
      {"two lines", exited(played(same) + played(same)), reason::VERIFIER_FAILED},
      {"no end of line", exited(played(same).substr(0, played(same).size() - 1)), reason::VERIFIER_FAILED},
      {"not JSON", exited("proven!\n"), reason::VERIFIER_FAILED},
      {"a score out of range", exited(played(R"({"score":-1,"level":7,"hidden":false,"character":203})")), reason::VERIFIER_FAILED},
      {"a record without its trace",
       exited(R"({"verdict":"played","stopped":"end-of-replay","frames":1,"record":)" + same + "}\n"), reason::VERIFIER_FAILED},
      {"a failing exit", exited(played(same), 1), reason::VERIFIER_FAILED},
      {"a crash", ended(VerifierRun::End::KILLED_BY_SIGNAL, SIGSEGV), reason::VERIFIER_FAILED},
      {"the CPU limit's kill", ended(VerifierRun::End::KILLED_BY_SIGNAL, SIGKILL), reason::CPU_TIME},
      {"the wall clock", ended(VerifierRun::End::WALL_CLOCK), reason::WALL_CLOCK},
      {"no start", ended(VerifierRun::End::NOT_STARTED), reason::VERIFIER_FAILED},
  };
  for (const Case& c : cases) {
    const ProofAnswer a = judgeProof(password, c.run);
    // An empty expected reason stands for proven, so the flag and the text are checked against the
    // same column and cannot disagree.
    EXPECT_EQ(a.proven, *c.reason == '\0') << c.what;
    EXPECT_EQ(a.reason, c.reason) << c.what;
    if (a.proven) {
      // The hash of a proven game is the record_trace that played() writes into the verdict.
      EXPECT_EQ(a.gameHash, "0123456789abcdef");
    }
  }
  // A mismatch keeps the replay's record, for the page that says which.
  const ProofAnswer other = judgeProof(password, exited(played(R"({"score":99,"level":3,"hidden":true,"character":210})")));
  // The judged record differs from the password in all its fields, yet it is still handed back
  // along with the refusal.
  EXPECT_TRUE(other.replayEnded);
  EXPECT_EQ(other.replayScore, 99u);
  // The level's sign carries the mode: level 3 with hidden true comes back as -3.
  EXPECT_EQ(other.replayLevel, -3);
  EXPECT_EQ(other.replayCharacter, 210);
}

std::vector<uint8_t> creditReplay() { return test::readBytes(CREDIT); }

VerifierSettings settings() {
  VerifierSettings s;
  s.program = ZEVHEADLESS;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves a huge range of addresses for its shadow memory at start, which does
  // not go together with a tight memory limit, so such builds run with 0 here in place of the
  // default.
  s.memoryBytes = 0;
#endif
  return s;
}

TEST(VerifierRun, PlaysTheReplayItIsGiven) {
  const VerifierRun run = runVerifier(settings(), test::readBytes(HIDDEN));
  // The exit code and the output tell something only about a run that ended by itself, so the test
  // stops here otherwise and shows what the verifier wrote as errors.
  ASSERT_EQ(run.end, VerifierRun::End::EXITED) << run.errors;
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.output.find("\"verdict\":\"played\""), std::string::npos) << run.output;
  EXPECT_GT(run.cpuSeconds, 0);
}

// Each part tightens one limit on the long replay, so that this limit is reached well before the
// game's end.
TEST(VerifierRun, IsHeldToItsLimits) {
  VerifierSettings wall = settings();
  wall.wallSeconds = 0.3;
  const VerifierRun late = runVerifier(wall, creditReplay());
  EXPECT_EQ(late.end, VerifierRun::End::WALL_CLOCK);
  // The bound is far above the 0.3 seconds allowed, to bear a slow machine, and still shows that
  // the run was cut off.
  EXPECT_LT(late.wallSeconds, 5);

  VerifierSettings cpu = settings();
  cpu.cpuSeconds = 1;
  // The wall clock gets 30 seconds so that the one second of CPU time runs out first, even on a
  // busy machine.
  cpu.wallSeconds = 30;
  const VerifierRun busy = runVerifier(cpu, creditReplay());
  CheckedPassword password;
  ASSERT_EQ(checkPassword(makePassword(686157, 22, 202, 0), password), PasswordVerdict::OK);  // the credit's record
  // The judged reason is compared, not the way the run ended, because two ends mean the same: the
  // verifier's own "cpu-limit" refusal and a SIGKILL both give CPU_TIME.
  EXPECT_EQ(judgeProof(password, busy).reason, reason::CPU_TIME) << busy.output << busy.errors;
  EXPECT_LT(busy.cpuSeconds, 2.5);

  VerifierSettings frames = settings();
  frames.maxFrames = 300;
  // The password matches this replay's record, so it is the 300 frames alone that keep it from
  // being proven.
  EXPECT_EQ(judgeProof(password, runVerifier(frames, creditReplay())).reason, reason::TOO_LONG);

  bool asked = false;
  // The assignment notes that the callback was asked, and its negation returns false, which tells
  // runVerifier to give up the run.
  const VerifierRun stopped = runVerifier(settings(), creditReplay(), [&] { return !(asked = true); });
  EXPECT_TRUE(asked);
  EXPECT_EQ(stopped.end, VerifierRun::End::STOPPED);
}

// Whatever the program prints, the parent keeps at most 64 KiB of it.
TEST(VerifierRun, KeepsNoMoreOutputThanAVerdict) {
  test::TempDir dir;
  // The stream is a temporary, closed at the end of this statement, so the script is complete
  // before it is run. With exec, yes takes the shell's place and no second process is left to end.
  std::ofstream(dir.file("talks.sh")) << "#!/bin/sh\nexec yes\n";
  ::chmod(dir.file("talks.sh").c_str(), 0755);
  VerifierSettings s = settings();
  s.program = dir.file("talks.sh");
  s.wallSeconds = 0.5;
  const VerifierRun run = runVerifier(s, std::vector<uint8_t>{1, 2, 3});
  // Reaching the 64 KiB does not end the run: the program goes on printing until the wall clock
  // stops it.
  EXPECT_EQ(run.end, VerifierRun::End::WALL_CLOCK);
  EXPECT_EQ(run.output.size(), 64u * 1024);
}

// What the child is given: the replay on descriptor 3 and nothing else open, an empty working
// folder, an environment that names only that folder, and (where the kernel allows one) a network
// of its own with no device but loopback.
TEST(VerifierRun, TheChildGetsItsReplayAnEmptyFolderAndNothingElse) {
  test::TempDir dir;
  const std::string probe = dir.file("probe.sh");
  // The descriptors first, before any command of the shell opens one of its own.
  std::ofstream(probe) << "#!/bin/sh\n"
                          "echo fds; for f in /proc/$$/fd/*; do echo \"${f##*/}\"; readlink \"$f\"; done; echo end\n"
                          "echo \"env $(env | cut -d= -f1 | grep -v '^[A-Z]*SAN_OPTIONS$' | sort | tr '\\n' ' ')\"\n"
                          "echo \"folder $(ls -A | wc -l) $(pwd)\"\n"
                          "echo \"replay $(cat <&3)\"\n"
                          "echo \"devices $(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ' | tr '\\n' ' ')\"\n";
  ::chmod(probe.c_str(), 0755);
  VerifierSettings s = settings();
  s.program = probe;
  // The run's working folder is made inside the test's own, where the checks below can find its
  // name and see it gone.
  s.workParent = dir.path().string();
  // The two bytes are readable text, so the probe can echo what it reads from descriptor 3.
  const VerifierRun run = runVerifier(s, std::vector<uint8_t>{'h', 'i'});
  ASSERT_EQ(run.end, VerifierRun::End::EXITED) << run.errors;
  // The probe sorts the names and joins them with spaces, so another name before or between these
  // four would break the match.
  EXPECT_NE(run.output.find("env APPDATA HOME PWD TMPDIR "), std::string::npos) << run.output;
  // Only what it was given, and what the shell running the probe opened itself: its script.
  const std::string fds = run.output.substr(run.output.find("fds\n") + 4, run.output.find("end\n") - run.output.find("fds\n") - 4);
  std::istringstream lines(fds);
  std::set<int> given;
  // The probe prints two lines for a descriptor, its number and then its target, so they are read
  // in pairs. The pair whose target is the probe itself is the shell's open script and is left
  // out.
  for (std::string fd, target; std::getline(lines, fd) && std::getline(lines, target);)
    if (target != probe) given.insert(std::stoi(fd));
  // 0 to 2 are the standard streams and 3 is the replay.
  EXPECT_EQ(given, (std::set<int>{0, 1, 2, 3})) << run.output;
  // The 0 is the count of entries from `ls -A`, which includes hidden files, so the folder is
  // empty at the start.
  EXPECT_NE(run.output.find("folder 0 " + dir.path().string() + "/zevrankd-verify-"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("replay hi"), std::string::npos) << run.output;
  // The search is held to position 0, so this asks whether the text starts with these words; where
  // it does not, the devices are left unchecked.
  if (networkIsolation().rfind("a network namespace", 0) == 0) {
    // The probe skips the two heading lines of /proc/net/dev and turns line ends into spaces. A
    // second device would stand before or after "lo " and break the match.
    EXPECT_NE(run.output.find("devices lo \n"), std::string::npos) << run.output;
  }
  // The working folder goes when the run ends.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind("zevrankd-verify-", 0), std::string::npos);
}

}  // namespace
}  // namespace zev::rankd
