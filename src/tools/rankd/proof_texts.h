#pragma once
// What the site says about replays and proofs, in Japanese and English; filled like texts.h.

#include <string_view>

#include "tools/rankd/texts.h"

namespace zev::rankd {

struct ProofTexts {
  const char* replayLabel;
  const char* replayHint;        // {limit}
  const char* replayHintNamed;   // {file}, {limit}: zevrank named the file
  const char* passwordOnlyHint;  // the site still takes a password alone
  const char* replayNeeded;
  const char* replayTooLarge;    // {limit}
  const char* sameReplay;
  const char* factoryRecord;     // {record}

  const char* queuedHeading;
  const char* queuedText;        // {ahead}
  const char* verifyingHeading;
  const char* verifyingText;
  const char* refreshes;
  const char* provenHeading;
  const char* provenText;        // {place}, {frames}
  const char* refusedHeading;
  const char* tryAgain;
  const char* downloadReplay;
  const char* watchReplay;       // the replay played in the game's page (/watch/ID)
  const char* notFound;

  const char* provenList;        // the table's two lists
  const char* passwordList;
  const char* passwordListNote;
  const char* columnReplay;

  // The reasons of a refusal, by their codes (proof_rules.h).
  const char* mismatch;          // {record}
  const char* noGame;
  const char* tooLong;           // {frames}
  const char* otherRules;
  const char* noRules;
  const char* notAReplay;
  const char* damaged;
  const char* tooLarge;
  const char* cpuTime;
  const char* memory;
  const char* wallClock;
  const char* verifierFailed;
  const char* attempts;
  const char* sameGame;
  const char* samePassword;
};

const ProofTexts& proofTextsFor(Language language);

// The words for a refusal's code.
const char* refusalText(const ProofTexts& t, std::string_view reason);

}  // namespace zev::rankd
