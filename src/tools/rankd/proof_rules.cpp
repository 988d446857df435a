/*
 * Turns one verifier run into an answer of proven or refused, and asks the verifier for its own
 * rules. judgeProof looks first at how the process ended, then at the shape of its output, then at
 * the verdict, and sets proven only on the last path, when the played record gives back the same
 * password. Frames and the replayed record are filled in as soon as they are known, so later
 * refusals carry them to the proof's page. probeVerifier runs the same process with an empty
 * replay and reads the rules from the refusal it gets.
 */
#include "tools/rankd/proof_rules.h"

#include <signal.h>

#include <nlohmann/json.hpp>

#include <ctime>
#include <string_view>

#include "game/backup_data.h"
#include "game/ranking_password.h"
#include "game/replay.h"

namespace zev::rankd {
namespace {

using nlohmann::json;

ProofAnswer refused(const char* why) {
  ProofAnswer a;
  a.reason = why;
  return a;
}

// The verifier's refusals, by its own words for them; anything else is not believed.
const char* verifierReason(std::string_view said) {
  struct Pair {
    std::string_view said;
    const char* reason;
  };
  // Several of the verifier's words fold into one stored reason: cut-short, later-version and
  // unreadable all become damaged. A word not listed ends as VERIFIER_FAILED.
  static constexpr Pair PAIRS[] = {
      {"too-large", reason::TOO_LARGE},     {"not-a-replay", reason::NOT_A_REPLAY}, {"damaged", reason::DAMAGED},
      {"cut-short", reason::DAMAGED},       {"later-version", reason::DAMAGED},     {"unreadable", reason::DAMAGED},
      {"no-rules", reason::NO_RULES},       {"other-rules", reason::OTHER_RULES},   {"cpu-limit", reason::CPU_TIME},
      {"memory-limit", reason::MEMORY},
  };
  for (const Pair& p : PAIRS)
    if (p.said == said) return p.reason;
  return reason::VERIFIER_FAILED;
}

bool isHash(const json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() != 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// An unsigned number above INT64_MAX turns negative in the conversion, so with a low bound of 0 it
// is refused: 2^64 - 1 becomes -1. out is written even when the range test fails, so read it only
// on true.
bool integer(const json& v, int64_t low, int64_t high, int64_t& out) {
  if (!v.is_number_integer()) return false;
  out = v.get<int64_t>();
  return out >= low && out <= high;
}

}  // namespace

ProofAnswer judgeProof(const CheckedPassword& password, const VerifierRun& run) {
  ProofAnswer a = [&] {
    switch (run.end) {
      case VerifierRun::End::WALL_CLOCK: return refused(reason::WALL_CLOCK);
      case VerifierRun::End::KILLED_BY_SIGNAL:
        // A CPU limit set on a process ends it with SIGXCPU at the soft limit and SIGKILL at the
        // hard one, so both count as CPU time; any other signal is taken as a failure of the
        // verifier.
        return refused(run.signal == SIGKILL || run.signal == SIGXCPU ? reason::CPU_TIME : reason::VERIFIER_FAILED);
      case VerifierRun::End::NOT_STARTED:
      case VerifierRun::End::STOPPED: return refused(reason::VERIFIER_FAILED);
      case VerifierRun::End::EXITED: break;
    }
    // One line: the verdict. A verifier that printed anything else is not believed.
    const std::string_view out(run.output);
    if (run.exitCode != 0 || out.empty() || out.back() != '\n' || out.find('\n') != out.size() - 1)
      return refused(reason::VERIFIER_FAILED);
    // With exceptions turned off, bad JSON gives a discarded value, which is no object and so
    // fails the next test.
    const json v = json::parse(out, nullptr, false);
    if (!v.is_object() || !v.contains("verdict") || !v["verdict"].is_string()) return refused(reason::VERIFIER_FAILED);
    const std::string& verdict = v["verdict"].get_ref<const std::string&>();
    if (verdict == "refused")
      return refused(v.contains("reason") && v["reason"].is_string()
                         ? verifierReason(v["reason"].get_ref<const std::string&>())
                         : reason::VERIFIER_FAILED);
    int64_t frames = 0;
    if (verdict != "played" || !v.contains("frames") || !integer(v["frames"], 0, INT64_MAX, frames) ||
        !v.contains("stopped") || !v["stopped"].is_string() || !v.contains("record"))
      return refused(reason::VERIFIER_FAILED);
    ProofAnswer played;
    played.frames = frames;
    if (v["stopped"] == "frame-limit") {
      played.reason = reason::TOO_LONG;
      return played;
    }
    const json& r = v["record"];
    if (r.is_null()) {
      played.reason = reason::NO_GAME;
      return played;
    }
    int64_t score = 0, level = 0, character = 0;
    if (!r.is_object() || !r.contains("score") || !integer(r["score"], 0, UINT32_MAX, score) ||
        !r.contains("level") || !integer(r["level"], 0, INT16_MAX, level) || !r.contains("character") ||
        !integer(r["character"], 0, 255, character) || !r.contains("hidden") || !r["hidden"].is_boolean() ||
        !v.contains("record_trace") || !isHash(v["record_trace"]))
      return refused(reason::VERIFIER_FAILED);
    played.replayEnded = true;
    played.replayScore = static_cast<uint32_t>(score);
    // A hidden game is marked by a negative level: 12 with hidden true becomes -12. The range
    // check up to INT16_MAX lets the negated value fit.
    played.replayLevel = static_cast<int16_t>(r["hidden"].get<bool>() ? -level : level);
    played.replayCharacter = static_cast<uint8_t>(character);
    // The same password comes out of the replay's record: score, character, mode and the level
    // as far as a password carries it.
    const std::string fromReplay =
        makePassword(played.replayScore, played.replayLevel, played.replayCharacter, password.record.startDigit);
    if (fromReplay != password.canonical) {
      played.reason = reason::MISMATCH;
      return played;
    }
    played.proven = true;
    played.gameHash = v["record_trace"].get<std::string>();
    return played;
  }();
  a.at = static_cast<int64_t>(std::time(nullptr));
  return a;
}

}  // namespace zev::rankd

namespace zev::rankd {

bool probeVerifier(const VerifierSettings& settings, std::string& rulesOrProblem) {
  Replay none;
  none.hasRules = true;
  const VerifierRun run = runVerifier(settings, encodeReplay(none));
  const json v = json::parse(run.output, nullptr, false);
  if (run.end != VerifierRun::End::EXITED || !v.is_object()) {
    rulesOrProblem = run.problem.empty() ? "it gave no verdict: " + run.errors.substr(0, 300) : run.problem;
    return false;
  }
  // Any other answer, even an orderly refusal, counts as failure, and the verifier's message is
  // passed on as the problem.
  if (v.value("reason", "") != "other-rules" || !v.contains("verifier_rules") || !v["verifier_rules"].is_object()) {
    rulesOrProblem = v.value("message", "it refused a replay for another reason than its rules");
    return false;
  }
  const json& r = v["verifier_rules"];
  rulesOrProblem = r.value("version", "?");
  for (const char* file : {"zev.dat", "zev.map", "zev.ixm", "demo"}) {
    // A data file the verifier did not report is left out of the text and does not fail the probe.
    if (!r.contains(file) || !r[file].is_object()) continue;
    rulesOrProblem += std::string("; ") + file + " " + std::to_string(r[file].value("size", 0)) + " bytes, CRC " +
                      r[file].value("crc", "?");
  }
  return true;
}

}  // namespace zev::rankd
