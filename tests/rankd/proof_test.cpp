// Entries proven by their replays: a genuine game from the form to the table, and every forgery
// of the table refused with nothing stored, on both databases.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "game/ranking_password.h"
#include "game/replay.h"
#include "integration/run_program.h"
#include "rankd_support.h"
#include "short_games.h"

namespace zev::test {
namespace {

using nlohmann::json;

// What one sender puts into the entry form. The password and the replay are separate so that a
// forgery can pair a password with a replay that does not belong to it.
struct Sent {
  std::string password;
  std::vector<uint8_t> replay;  // empty: the form's file field left empty
};

// Decodes, changes and encodes again, so the result is a well-formed replay with a fitting check
// value. A forgery made this way gets past the decoder and has to be caught by what it claims or
// by how it plays.
std::vector<uint8_t> reencoded(const std::vector<uint8_t>& bytes, const std::function<void(Replay&)>& change) {
  Replay r;
  if (decodeReplay(bytes, r) != 0) ADD_FAILURE() << "not a replay";
  change(r);
  return encodeReplay(r);
}

// What the verifier makes of a replay, run as a player could run it.
json verify(const std::vector<uint8_t>& bytes, const TempDir& folder) {
  writeBytes(folder.file("verify.zrp"), bytes);
  RunResult r = runProgram(ZEVHEADLESS, {"--verify", folder.file("verify.zrp")}, {"APPDATA=" + folder.path().string()});
  // The program may print other text before its answer, so the JSON is cut from the first brace
  // and quote to the end of that line. Without such a start the piece is empty, and parsing with
  // exceptions off gives a discarded value, for which is_object is false.
  const size_t brace = r.output.find("{\"");
  return json::parse(r.output.substr(brace == std::string::npos ? 0 : brace, r.output.find('\n', brace) - brace), nullptr,
                     false);
}

// One input of the game changed, with the check value made to fit: fire pressed on one frame of
// play where it was not, at the first place where that changes how the game ends (many changes
// change nothing: a shot that hits nothing).
std::vector<uint8_t> oneInputChanged(const ShortGame& game, const TempDir& folder) {
  Replay r;
  decodeReplay(game.bytes, r);
  const json original = verify(game.bytes, folder)["record"];
  // Starts a quarter into the game and tries every 37th frame, because each try costs a full run
  // of the verifier. With 4000 frames the tries are at 1000, 1037, 1074 and so on.
  for (std::size_t i = r.frames.size() / 4; i < r.frames.size(); i += 37) {
    if (r.frames[i].buttons != 0) continue;
    Replay changed = r;
    changed.frames[i].buttons = 1;
    std::vector<uint8_t> bytes = encodeReplay(changed);
    const json v = verify(bytes, folder);
    // The changed replay must still play to an end and give another record. A try that the
    // verifier judges otherwise, or that ends with the same record, is dropped and the search goes
    // on.
    if (v.is_object() && v.value("verdict", "") == "played" && v["record"] != original) return bytes;
  }
  ADD_FAILURE() << "no single input changes the game";
  return game.bytes;
}

// One row of the table. The function runs inside the test, once the games exist and a work folder
// is there for files it needs. The last two fields have defaults, so most rows leave them out.
struct Forgery {
  const char* name;
  std::function<Sent(const std::vector<ShortGame>&, const TempDir&)> make;
  int status;          // the answer to the form: 303 when the proof was queued
  const char* reason;  // queued: the code of its refusal ("a|b": either)
  std::vector<std::string> serverArgs = {};
  bool firstEntered = false;  // game 0 is entered and proven first
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages; without it a
// failed case would show the raw bytes of the struct.
void PrintTo(const Forgery& f, std::ostream* os) { *os << f.name; }

// The status tells where a forgery is stopped. With 400, 409 or 413 the form itself refuses and
// there is no reason code; with 303 the proof was queued and the verdict comes later. The replay
// that never ends is a genuine one, made too long by a limit of 1000 frames, and the oversized one
// meets a limit of 4096 bytes.
const Forgery FORGERIES[] = {
    {"PasswordWithoutReplayClaimingProven",
     [](const auto& g, const TempDir&) { return Sent{passwordOf(g[0].record, 1), {}}; }, 400, nullptr},
    {"OneInputByteChanged",
     [](const auto& g, const TempDir& f) { return Sent{passwordOf(g[0].record, 1), oneInputChanged(g[0], f)}; }, 303,
     "mismatch|no-game"},
    {"ReplayOfAnotherRecord", [](const auto& g, const TempDir&) { return Sent{passwordOf(g[0].record, 1), g[1].bytes}; },
     400, nullptr},
    {"ReplayWhoseHeaderClaimsAnotherRecord",
     [](const auto& g, const TempDir&) {
       // The header now agrees with the password while the inputs are still those of the other
       // game, so the form accepts it and only playing the replay shows the mismatch.
       return Sent{passwordOf(g[0].record, 1), reencoded(g[1].bytes, [&](Replay& r) { r.record = g[0].record; })};
     },
     303, "mismatch"},
    {"ReplayOfOtherRules",
     [](const auto& g, const TempDir&) {
       // Inputs and record are genuine and fit the password; the rules version is the one thing
       // changed, so it alone must cause the refusal.
       return Sent{passwordOf(g[0].record, 1), reencoded(g[0].bytes, [](Replay& r) { setRulesVersion(r.rules, "0.0.1"); })};
     },
     303, "other-rules"},
    {"DemoPass",
     [](const auto& g, const TempDir& f) {
       // A whole run that only watched the demo, recorded from the game top on.
       runProgram(ZEVHEADLESS, {"--frames", "5400", "--record", f.file("demo.zrp")}, {"APPDATA=" + f.path().string()});
       return Sent{passwordOf(g[0].record, 1), readBytes(f.file("demo.zrp"))};
     },
     303, "no-game"},
    {"TruncatedReplay",
     [](const auto& g, const TempDir&) {
       return Sent{passwordOf(g[0].record, 1), std::vector<uint8_t>(g[0].bytes.begin(), g[0].bytes.begin() + g[0].bytes.size() / 2)};
     },
     400, nullptr},
    {"ReplayThatNeverEnds", [](const auto& g, const TempDir&) { return Sent{passwordOf(g[0].record, 1), g[0].bytes}; },
     303, "too-long", {"--verify-frames", "1000"}},
    {"OversizedUpload", [](const auto& g, const TempDir&) { return Sent{passwordOf(g[0].record, 1), g[0].bytes}; }, 413,
     nullptr, {"--replay-bytes", "4096"}},
    {"SameReplayTwice", [](const auto& g, const TempDir&) { return Sent{passwordOf(g[0].record, 2), g[0].bytes}; }, 409,
     nullptr, {}, true},
    {"SameGameInOtherBytes",
     [](const auto& g, const TempDir&) {
       // One flipped settings bit gives the file another hash, so it is not the same replay, but
       // the game plays the same. The password differs from the first entry's too, which leaves
       // the game itself as the only ground for refusal.
       return Sent{passwordOf(g[0].record, 2), reencoded(g[0].bytes, [](Replay& r) { r.settings[100] ^= 1; })};
     },
     303, "same-game", {}, true},
    {"FactoryRecord",
     [](const auto& g, const TempDir&) {
       // The header is rewritten to the very record that the password encodes, so the two agree
       // and the 400 cannot come from a difference between them.
       return Sent{makePassword(5000, 3, 202, 1), reencoded(g[0].bytes, [](Replay& r) { r.record = {true, true, 5000, 3, 202}; })};
     },
     400, nullptr},
};

class ForgeryTable : public ::testing::TestWithParam<std::tuple<Forgery, Backend>> {};

// Asks for all lists, since a forgery stored among the password-only entries would be missing from
// the default list, which holds proven ones.
json entries(Browser& b) {
  httplib::Result r = b.get("/hiscore.json?list=all&per_page=200");
  return r && r->status == 200 ? json::parse(r->body) : json::object();
}

TEST_P(ForgeryTable, IsRefusedAndNothingIsStored) {
  const auto& [forgery, backend] = GetParam();
  RankingSite site;
  // Must be set before open, which starts the server and picks its arguments by this flag.
  site.verifies = true;
  if (!site.open(backend, forgery.serverArgs)) {
    // open returns false both for a skip and for a failure, so the skip has to be asked for;
    // otherwise a machine without PostgreSQL would fail here.
    if (!::testing::Test::IsSkipped()) FAIL() << "no ranking server";
    return;
  }
  TempDir work;
  const std::vector<ShortGame> games = makeShortGames(work.file("games"), 2, 7);
  ASSERT_GE(games.size(), 2u);
  // The first two games differ, so that each is the other's wrong replay.
  ASSERT_NE(passwordOf(games[0].record, 1), passwordOf(games[1].record, 1));
  Browser browser(site.server->port());
  if (forgery.firstEntered) {
    httplib::Result first = enterProof(browser, passwordOf(games[0].record, 1), "first", games[0].bytes);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 303) << first->body;
    // Waits for the verdict, because the game counts as entered only once it is proven. A forgery
    // sent earlier would meet an open proof instead of a finished entry.
    ASSERT_EQ(json::parse(awaitProof(browser, first->get_header_value("Location"))).value("state", ""), "proven");
  }
  // Taken after the optional first entry, so it is 1 in the rows that enter game 0 first and 0 in
  // the others.
  const size_t before = entries(browser).value("total", 0);

  const Sent sent = forgery.make(games, work);
  httplib::Result r = enterProof(browser, sent.password, "forger", sent.replay);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, forgery.status) << r->body.substr(0, 3000);
  if (forgery.status == 303) {
    const json answer = json::parse(awaitProof(browser, r->get_header_value("Location")));
    EXPECT_EQ(answer.value("state", ""), "refused") << answer;
    ASSERT_TRUE(forgery.reason);
    // The bars around both strings make this a match of whole codes: "|no-game|" is found in
    // "|mismatch|no-game|", while "|game|" would not be.
    EXPECT_NE(("|" + std::string(forgery.reason) + "|").find("|" + answer.value("reason", "?") + "|"), std::string::npos)
        << answer;
    // The page says which.
    httplib::Result page = browser.get(r->get_header_value("Location"), {{"Accept-Language", "en"}});
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Not entered"), std::string::npos);
    EXPECT_NE(page->body.find("class=\"error\""), std::string::npos);
  }
  const json after = entries(browser);
  EXPECT_EQ(after.value("total", 0), before) << after;
  // The total alone would miss a forged row that replaced a genuine one, so the names are looked
  // at as well.
  for (const auto& row : after["rows"]) EXPECT_NE(row["name"], "forger");
}

INSTANTIATE_TEST_SUITE_P(Forgeries, ForgeryTable,
                         ::testing::Combine(::testing::ValuesIn(FORGERIES), ::testing::Values(Backend::SQLITE, Backend::POSTGRES)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + backendName(std::get<1>(p.param));
                         });

class ProofFlow : public ::testing::TestWithParam<Backend> {};

// Follows one genuine game through the form, the queue and the verifier into the JSON and HTML
// tables, and back out as a download. The database starts empty, so the place and the totals are
// exact.
TEST_P(ProofFlow, GenuineReplayBecomesAProvenRowWithItsReplay) {
  RankingSite site;
  site.verifies = true;
  if (!site.open(GetParam())) {
    if (!IsSkipped()) FAIL() << "no ranking server";
    return;
  }
  TempDir work;
  const std::vector<ShortGame> games = makeShortGames(work.file("games"), 1, 3);
  ASSERT_FALSE(games.empty());
  const ShortGame& game = games[0];
  Browser browser(site.server->port());
  const std::string password = passwordOf(game.record, 4);

  // The replay's file name comes in the query, and the form page must show it, so that the player
  // knows which file to choose.
  httplib::Result form = browser.get("/hiscore_enter.shtml?" + password + "&replay=" + "20030401-000055_1060pts_stage01.zrp");
  ASSERT_TRUE(form);
  EXPECT_NE(form->body.find("enctype=\"multipart/form-data\""), std::string::npos);
  EXPECT_NE(form->body.find("type=\"file\""), std::string::npos);
  EXPECT_NE(form->body.find("<code>20030401-000055_1060pts_stage01.zrp</code>"), std::string::npos);

  httplib::Result sent = enterProof(browser, password, "prover", game.bytes);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 303) << sent->body;
  const std::string location = sent->get_header_value("Location");
  ASSERT_EQ(location.rfind("/proof/", 0), 0u);
  // Until the answer is there the page refreshes itself.
  httplib::Result waiting = browser.get(location);
  ASSERT_TRUE(waiting);
  // The verifier may be done before this request arrives. The refresh header is therefore checked
  // only while the page does not yet say proven, or the test would fail on a fast machine.
  if (waiting->body.find("class=\"notice proven\"") == std::string::npos) {
    EXPECT_EQ(waiting->get_header_value("Refresh"), "2");
  }

  const json answer = json::parse(awaitProof(browser, location));
  ASSERT_EQ(answer.value("state", ""), "proven") << answer;
  EXPECT_EQ(answer["place"], 1);
  httplib::Result done = browser.get(location);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->get_header_value("Refresh").empty());

  httplib::Result table = browser.get("/hiscore.json");
  ASSERT_TRUE(table);
  const json rows = json::parse(table->body);
  ASSERT_EQ(rows["total"], 1);
  EXPECT_EQ(rows["filter"]["list"], "proven");
  EXPECT_EQ(rows["rows"][0]["name"], "prover");
  EXPECT_EQ(rows["rows"][0]["proven"], true);
  // The record holds tenths of the shown score, so 106 is listed as 1060. Widening to 64 bits
  // comes before the multiplication, so a large score cannot overflow.
  EXPECT_EQ(rows["rows"][0]["score"], uint64_t{game.record.score} * 10);
  // The link is taken from the JSON and not built here, so the download and the HTML check below
  // also prove that both tables point to the same address.
  const std::string link = rows["rows"][0]["replay"];
  httplib::Result download = browser.get(link);
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->body, std::string(game.bytes.begin(), game.bytes.end()));
  EXPECT_EQ(browser.get("/replay/99.zrp")->status, 404);
  httplib::Result html = browser.get("/hiscore.shtml");
  ASSERT_TRUE(html);
  EXPECT_NE(html->body.find("prover"), std::string::npos);
  EXPECT_NE(html->body.find("href=\"" + link + "\""), std::string::npos);
  EXPECT_EQ(json::parse(browser.get("/hiscore.json?list=password")->body)["total"], 0);
}

// With password entries allowed the form answers 201 at once instead of sending the browser to a
// proof page. The entry must stay out of the default list and carry no replay.
TEST_P(ProofFlow, PasswordAloneGoesIntoItsOwnListWhereTheSiteTakesIt) {
  RankingSite site;
  site.verifies = true;
  if (!site.open(GetParam(), {"--password-entries"})) {
    if (!IsSkipped()) FAIL() << "no ranking server";
    return;
  }
  Browser browser(site.server->port());
  httplib::Result sent = enterProof(browser, makePassword(12345, 7, 203, 3), "old timer", {});
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 201);
  EXPECT_EQ(json::parse(browser.get("/hiscore.json")->body)["total"], 0);
  const json old = json::parse(browser.get("/hiscore.json?list=password")->body);
  ASSERT_EQ(old["total"], 1);
  EXPECT_EQ(old["rows"][0]["proven"], false);
  EXPECT_TRUE(old["rows"][0]["replay"].is_null());
  httplib::Result table = browser.get("/hiscore.shtml?list=password", {{"Accept-Language", "en"}});
  ASSERT_TRUE(table);
  EXPECT_NE(table->body.find("old timer"), std::string::npos);
  EXPECT_NE(table->body.find("Password-only records"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProofFlow, ::testing::Values(Backend::SQLITE, Backend::POSTGRES), backendTestName);

// The verifier's sandbox needs no privilege: the server of an ordinary user proves as well.
TEST(ProofAsUser, AnOrdinaryUsersServerProves) {
  if (geteuid() != 0) GTEST_SKIP() << "the tests run as an ordinary user: every proof test is this one";
  const passwd* nobody = getpwnam("nobody");
  if (!nobody || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no user nobody or no setpriv";
  TempDir folder;
  // The server creates its database in this folder as nobody, so the folder has to belong to that
  // user.
  ASSERT_EQ(chown(folder.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  std::string error;
  // startProgram is used because the command starts with setpriv, not with the server. setpriv
  // replaces itself with the server, so the process id stays the same and signals reach the
  // server. The log is opened before the change of user and passed on already open.
  auto server = ServerProcess::startProgram(
      {"/usr/bin/setpriv", "--reuid=nobody", "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--",
       ZEVRANKD, "--listen", "127.0.0.1:0", "--db", "sqlite:" + folder.file("ranking.sqlite"), "--request-rate", "0",
       "--entry-rate", "0", "--verifier", ZEVHEADLESS
#if defined(__SANITIZE_ADDRESS__)
       , "--verify-memory", "0"
#endif
      },
      "listening on http://127.0.0.1:", folder.file("zevrankd.log"), error);
  ASSERT_TRUE(server) << error;
  TempDir work;
  const std::vector<ShortGame> games = makeShortGames(work.file("games"), 1, 13);
  ASSERT_FALSE(games.empty());
  Browser browser(server->port());
  httplib::Result sent = enterProof(browser, passwordOf(games[0].record, 6), "nobody", games[0].bytes);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 303) << sent->body;
  EXPECT_EQ(json::parse(awaitProof(browser, sent->get_header_value("Location"))).value("state", ""), "proven")
      << server->log();
}

}  // namespace
}  // namespace zev::test
