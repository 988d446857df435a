// The entry with its replay: the quick checks a server makes at once, the queue, the page that
// follows the proof to its answer, and the download of a proven entry's replay.
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>

#include "game/ranking_password.h"
#include "game/replay.h"
#include "tools/rankd/html.h"
#include "tools/rankd/proof_texts.h"
#include "tools/rankd/proof_rules.h"
#include "tools/rankd/replay_files.h"
#include "tools/rankd/site.h"
#include "tools/rankd/site_play.h"
#include "tools/rankd/site_parts.h"

namespace zev::rankd {

using namespace site_parts;

namespace {

constexpr const char* REFRESH_SECONDS = "2";

// These words are the state field of the JSON answer, so a client that polls depends on their
// spelling. The switch has no default, which lets the compiler warn when a new state is added; the
// question mark is reached only by a state without a case.
const char* stateName(ProofState s) {
  switch (s) {
    case ProofState::QUEUED: return "queued";
    case ProofState::VERIFYING: return "verifying";
    case ProofState::PROVEN: return "proven";
    case ProofState::REFUSED: return "refused";
  }
  return "?";
}

// What the verifier would refuse at once, told before anything is queued: a file that is no
// replay of this game or a damaged one, one made before replays named their rules, and one whose
// recorder wrote down another record than the password's (its game is played again all the same
// when it passes).
const char* quickRefusal(std::span<const uint8_t> bytes, const CheckedPassword& password, Replay& replay) {
  const int32_t status = decodeReplay(bytes, replay);
  if (status != 0) {
    // Only the first four bytes decide between the two reasons: a file that starts with the magic
    // is a replay that broke, anything else is no replay. The size is tested first so that a file
    // of 3 bytes is never read past its end.
    const bool ours = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, REPLAY_MAGIC);
    return ours ? reason::DAMAGED : reason::NOT_A_REPLAY;
  }
  if (!replay.hasRules) return reason::NO_RULES;
  const ReplayRecord& r = replay.record;
  // A game that did not end has no record to compare and passes on to the verifier. The start
  // digit is taken from the password, so the comparison rests on score, level and character.
  if (r.ended && makePassword(r.score, r.level, r.character, password.record.startDigit) != password.canonical)
    return reason::MISMATCH;
  return nullptr;
}

std::string refusalParagraph(const ProofTexts& pt, std::string_view code, bool replayEnded, uint32_t score,
                             int16_t level, uint8_t character, int64_t frames) {
  const std::string record = replayEnded ? recordText(score, level, character) : "";
  return errorParagraph(fillText(refusalText(pt, code), {{"record", record}, {"frames", std::to_string(frames)}}));
}

// At most 18 digits pass, and 999999999999999999 is below the int64_t limit of about 9.22 * 10^18,
// so the strtoll in replayDownload cannot overflow. Signs, spaces and an empty string are refused
// too.
bool digitsOnly(std::string_view s) {
  if (s.empty() || s.size() > 18) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

}  // namespace

SiteResponse Site::submitProof(const Context& c, const CheckedPassword& password, const std::string& name,
                               const UploadedFile& file) const {
  const Texts& t = c.t;
  const ProofTexts& pt = proofTextsFor(c.language);
  // The pages with a form carry a token made for this session and time, so none of these answers
  // may be kept by a cache.
  auto page = [&](int status, const std::string& content) {
    SiteResponse r = html(status, htmlPage(t, t.enterHeading, ENTRY_PATH, content));
    noStore(r);
    return r;
  };
  const std::string limit = std::to_string(options_.maxReplayBytes);
  const ReplayField field{pt, options_.maxReplayBytes, !options_.passwordEntries, ""};
  const std::string token = makeFormToken(key_, c.session, c.request.now);
  // The size is checked before the replay is decoded or hashed, so an oversized file costs
  // neither. A file of exactly maxReplayBytes still passes.
  if (file.content.size() > options_.maxReplayBytes)
    return page(413, entryFormHtml(t, password, token, shortened(name), fillText(pt.replayTooLarge, {{"limit", limit}}), field));
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.content.data()), file.content.size());
  Replay replay;
  if (const char* why = quickRefusal(bytes, password, replay)) {
    const ReplayRecord& r = replay.record;
    return page(400, "<h1>" + escapeHtml(pt.refusedHeading) + "</h1>\n" +
                         refusalParagraph(pt, why, r.ended, r.score, r.level, r.character, 0) +
                         entryFormHtml(t, password, token, shortened(name), "", field));
  }

  Proof proof;
  // The entry's record is the one the password carries; the replay's own record is not copied
  // here. Proving that both agree is left to the verifier's run.
  proof.entry.password = password.canonical;
  proof.entry.startDigit = password.record.startDigit;
  proof.entry.name = name;
  proof.entry.score = password.record.score;
  proof.entry.level = password.record.level;
  proof.entry.hidden = password.record.hidden;
  proof.entry.character = password.record.character;
  proof.replaySha256 = replaySha256(bytes);
  proof.submittedAt = c.request.now;
  SubmitOutcome outcome = SubmitOutcome::QUEUED;
  if (store_.submitProof(proof, bytes, outcome) != 0) return errorPage(c.request, 503);
  if (outcome == SubmitOutcome::SAME_REPLAY)
    return page(409, "<h1>" + escapeHtml(pt.refusedHeading) + "</h1>\n" + errorParagraph(pt.sameReplay));
  if (outcome == SubmitOutcome::SAME_PASSWORD) {
    bool found = false;
    RankingEntry existing;
    int64_t place = 0;
    // The page with the existing entry's place is built only if the entry is found and both
    // lookups succeed. Otherwise, as when the password is still waiting in the queue, the general
    // text below answers, with the same 409.
    if (store_.findEntry(password.canonical, found, existing) == 0 && found && store_.placeOf(existing, place) == 0)
      return page(409, alreadyHtml(t, existing, place));
    return page(409, "<h1>" + escapeHtml(pt.refusedHeading) + "</h1>\n" + errorParagraph(pt.samePassword));
  }
  // The hook is optional and is called only after the store has accepted the proof, so a worker
  // woken by it finds the proof there.
  if (options_.proofQueued) options_.proofQueued();
  const std::string where = std::string(PROOF_PATH) + proof.key;
  // 303 makes the browser fetch the proof's page with GET, so a reload there does not send the
  // form again. The link in the body serves a client that does not follow Location.
  SiteResponse r = html(303, htmlPage(t, pt.queuedHeading, where,
                                      "<p><a href=\"" + where + "\">" + escapeHtml(pt.queuedHeading) + "</a></p>\n"));
  r.headers.emplace_back("Location", where);
  noStore(r);
  return r;
}

SiteResponse Site::proofPage(const Context& c) const {
  const Texts& t = c.t;
  const ProofTexts& pt = proofTextsFor(c.language);
  std::string key = c.request.path.substr(std::string_view(PROOF_PATH).size());
  // KEY.json asks for the same proof as JSON. The suffix is cut before the key is checked and
  // looked up, and a bare .json is left whole because a key must remain.
  const bool json = key.size() > 5 && key.compare(key.size() - 5, 5, ".json") == 0;
  if (json) key.resize(key.size() - 5);
  if (!isSessionValue(key)) return errorPage(c.request, 404);
  bool found = false;
  Proof proof;
  if (store_.findProof(key, found, proof) != 0) return errorPage(c.request, 503);
  if (!found) return errorPage(c.request, 404);
  int64_t place = 0;
  // Only a proven entry has a place. If the lookup fails, place is set back to 0, which the JSON
  // gives as null and the table link treats as page 1.
  if (proof.state == ProofState::PROVEN && store_.placeOf(proof.entry, place) != 0) place = 0;
  const bool waiting = proof.state == ProofState::QUEUED || proof.state == ProofState::VERIFYING;

  SiteResponse r;
  if (json) {
    nlohmann::json out = {{"state", stateName(proof.state)},
                          {"waiting_before", proof.waitingBefore},
                          {"name", proof.entry.name},
                          {"record", recordText(proof.entry.score, proof.entry.level, proof.entry.character)},
                          {"reason", proof.state == ProofState::REFUSED ? nlohmann::json(proof.reason) : nlohmann::json()},
                          {"frames", proof.frames},
                          {"entry", proof.state == ProofState::PROVEN ? nlohmann::json(proof.entry.id) : nlohmann::json()},
                          {"place", place > 0 ? nlohmann::json(place) : nlohmann::json()}};
    r.contentType = "application/json";
    // The name may hold bytes that are not valid UTF-8; dump would throw on them by default, and
    // the replace handler writes U+FFFD instead.
    r.body = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  } else {
    std::string content;
    const std::string record = "<section class=\"card\">\n" + recordList(t, recordOf(proof.entry), proof.entry.name) +
                               "</section>\n";
    switch (proof.state) {
      case ProofState::QUEUED:
        content = "<h1>" + escapeHtml(pt.queuedHeading) + "</h1>\n<p class=\"notice\" role=\"status\">" +
                  fillText(pt.queuedText, {{"ahead", std::to_string(proof.waitingBefore)}}) + "</p>\n";
        break;
      case ProofState::VERIFYING:
        content = "<h1>" + escapeHtml(pt.verifyingHeading) + "</h1>\n<p class=\"notice\" role=\"status\">" +
                  escapeHtml(pt.verifyingText) + "</p>\n";
        break;
      case ProofState::PROVEN:
        content = "<h1>" + escapeHtml(pt.provenHeading) + "</h1>\n<p class=\"notice proven\">" +
                  fillText(pt.provenText, {{"place", std::to_string(place)}, {"frames", std::to_string(proof.frames)}}) +
                  "</p>\n";
        break;
      case ProofState::REFUSED:
        content = "<h1>" + escapeHtml(pt.refusedHeading) + "</h1>\n" +
                  refusalParagraph(pt, proof.reason, proof.replayEnded, proof.replayScore, proof.replayLevel,
                                   proof.replayCharacter, proof.frames);
        break;
    }
    content += record;
    if (waiting) content += "<p class=\"hint\"><a href=\"" + c.request.path + "\">" + escapeHtml(pt.refreshes) + "</a></p>\n";
    if (proof.state == ProofState::PROVEN) {
      // Places count from 1, hence the subtraction: with 50 rows on a page, place 50 gives 49 / 50
      // + 1 = 1 and place 51 gives 50 / 50 + 1 = 2. The fragment names the entry by its id.
      content += "<p><a class=\"button\" href=\"" +
                 tableLink(listOf(proof.entry), place > 0 ? (place - 1) / TABLE_ROWS_PER_PAGE + 1 : 1) + "#entry-" +
                 std::to_string(proof.entry.id) + "\">" + escapeHtml(t.seeInTable) + "</a> <a href=\"" +
                 replayLink(proof.entry.id) + "\" download>" + escapeHtml(pt.downloadReplay) + "</a>" +
                 (options_.playFolder.empty() ? std::string()
                                              : " <a class=\"watch\" href=\"" + watchLink(proof.entry.id) + "\">" +
                                                    escapeHtml(pt.watchReplay) + "</a>") +
                 "</p>\n";
    }
    if (proof.state == ProofState::REFUSED)
      content += "<p><a class=\"button\" href=\"" + std::string(ENTRY_PATH) + "?" + percentEncode(proof.entry.password) +
                 "\">" + escapeHtml(pt.tryAgain) + "</a></p>\n";
    r = html(200, htmlPage(t, waiting ? pt.verifyingHeading : proof.state == ProofState::PROVEN ? pt.provenHeading
                                                                                                 : pt.refusedHeading,
                           c.request.target, content));
  }
  // Set for both forms of the answer, and only while waiting, so that the reloading ends once the
  // proof is proven or refused.
  if (waiting) r.headers.emplace_back("Refresh", REFRESH_SECONDS);
  noStore(r);
  return r;
}

SiteResponse Site::replayDownload(const Context& c) const {
  std::string_view rest = std::string_view(c.request.path).substr(std::string_view(REPLAY_PATH).size());
  // Five characters are the least that can name a replay, one digit and the suffix: 7.zrp passes,
  // .zrp alone does not. Since only digits remain, the id can go into the file name of the header
  // below as it is.
  if (rest.size() < 5 || rest.substr(rest.size() - 4) != ".zrp" || !digitsOnly(rest.substr(0, rest.size() - 4)))
    return errorPage(c.request, 404);
  const std::string id(rest.substr(0, rest.size() - 4));
  bool found = false;
  std::vector<uint8_t> bytes;
  if (store_.readReplay(std::strtoll(id.c_str(), nullptr, 10), found, bytes) != 0) return errorPage(c.request, 503);
  if (!found) return errorPage(c.request, 404);
  SiteResponse r;
  r.contentType = "application/octet-stream";
  r.body.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"zev-" + id + ".zrp\"");
  // A proven entry's replay never changes; the browser build plays it from another page.
  r.headers.emplace_back("Cache-Control", "public, max-age=86400");
  // Scripts from any origin may read the file; without this header a browser would keep it from a
  // page on another origin.
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  return r;
}

}  // namespace zev::rankd
