// The site's pages over loopback, on a SQLite file and on a PostgreSQL server.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>

#include "game/ranking_password.h"
#include "password_key.h"
#include "rankd_support.h"

namespace zev::test {
namespace {

// Each test starts a ranking site on one of two database backends and talks to it over HTTP
// through Browser objects, which keep their cookies as a player's browser would. Passwords go in
// through the entry form with the token taken from a served page, and the results are read back
// twice, from the HTML table by tableRows and from the JSON list by json(). Most checks depend on
// the ranking's order, highest score first, so the tests choose scores that make the expected
// order known in advance. Together they cover page content and headers, refused input, escaping,
// duplicates, concurrency, paging, form tokens and the choice of language.
struct Row {
  int place;
  std::string name, character, level, score;
};

// Cuts the rows out one after another, with `at` carrying the search position from row to row; an
// empty result ends the loop. The cells are then searched within their own row. Level and score
// stay as text because the tests compare them as displayed, and a hidden game's level is not a
// plain number.
std::vector<Row> tableRows(const std::string& page) {
  std::vector<Row> rows;
  size_t at = 0;
  for (std::string row; !(row = between(page, "<tr id=\"entry-", "</tr>", &at)).empty();) {
    rows.push_back({std::stoi(between(row, "<td class=\"place\">", "</td>")), between(row, "<td class=\"name\">", "</td>"),
                    between(row, "<td class=\"chara\" lang=\"ja\">", "</td>"), between(row, "<td class=\"level\">", "</td>"),
                    between(row, "<td class=\"score\">", "</td>")});
  }
  return rows;
}

// Percent-encodes the text byte by byte, so UTF-8 and control characters reach the server
// unchanged: a space becomes %20 and Ñ becomes %C3%91.
std::string query(const std::string& text) {
  std::string out;
  // Unsigned, because isalnum must not get a negative value and %02X must print two digits; the
  // result with its terminator then just fits the four bytes of hex.
  for (unsigned char c : text) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += std::isalnum(c) || c == '-' ? std::string(1, static_cast<char>(c)) : hex;
  }
  return out;
}

std::string playerName(int i) { return std::string("P").append(std::to_string(i)); }

class RankingSiteTest : public ::testing::TestWithParam<Backend> {
 protected:
  // open() may mark the test as skipped; only a failure without that mark counts as an error.
  void SetUp() override {
    if (!site.open(GetParam()) && !IsSkipped()) FAIL() << "no ranking server";
  }

  int port() const { return site.server->port(); }

  // The entries of these tests come in by their passwords alone, into that list.
  nlohmann::json json(const std::string& target = "/hiscore.json?list=password") {
    Browser b(port());
    httplib::Result r = b.get(target);
    if (!r || r->status != 200) {
      ADD_FAILURE() << target << ": " << (r ? r->status : -1);
      // An empty object lets the caller's comparisons fail one by one, where parsing the body of
      // an error page could throw.
      return nlohmann::json::object();
    }
    return nlohmann::json::parse(r->body);
  }

  RankingSite site;
};

TEST_P(RankingSiteTest, PagesAnswerWithTheirStatusAndContent) {
  const std::string password = zevdataPassword(12345, 7, 203, 3);
  // An empty language sends no Accept-Language header, and the site then answers in Japanese.
  struct Case {
    std::string target;
    std::string language;
    int status;
    std::string type;
    std::string contains;
  };
  // The rows run on a fresh, empty site, which the two "no records" pages and the empty JSON list
  // rely on. A password may stand alone after the question mark, without a parameter name. Scores
  // travel in units of ten points: 12345 is shown as 123450.
  const Case cases[] = {
      {"/", "", 200, "text/html", "zevrank"},
      {"/", "en-US,en;q=0.9", 200, "text/html", "Zevra is a vertically scrolling arcade shooter"},
      {"/hiscore.shtml", "", 200, "text/html", "まだ記録がありません。"},
      {"/hiscore.shtml", "en", 200, "text/html", "No records yet."},
      {"/hiscore.json", "", 200, "application/json", "\"rows\":[]"},
      {"/hiscore_enter.shtml", "", 200, "text/html", "name=\"password\""},
      {"/hiscore_enter.shtml?" + password, "", 200, "text/html", "記録： 僕、七区、一二三四五〇点"},
      {"/hiscore_enter.shtml?NOT-A-PASSWORD", "", 400, "text/html", "番付登録用のパスワードではありません"},
      {"/hiscore_enter.shtml?NOT-A-PASSWORD", "en", 400, "text/html", "This is not a ranking password"},
      {"/site.css", "", 200, "text/css", "table.ranking"},
      {"/icon.png", "", 200, "image/png", "\x89PNG"},
      {"/no-such-page", "", 404, "text/html", "ページが見つかりません"},
  };
  Browser browser(port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.language);
    httplib::Headers headers;
    if (!c.language.empty()) headers.emplace("Accept-Language", c.language);
    httplib::Result r = browser.get(c.target, headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    // A match at position 0 only, so that a charset may follow the type.
    EXPECT_EQ(r->get_header_value("Content-Type").rfind(c.type, 0), 0u) << r->get_header_value("Content-Type");
    EXPECT_NE(r->body.find(c.contains), std::string::npos) << r->body.substr(0, 2000);
    // The entry address holds a password: no page may hand it on to another site.
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  }
}

TEST_P(RankingSiteTest, PasswordBecomesARowOfTheTable) {
  struct Record {
    uint32_t score;
    int level, character, digit;
    std::string recordText, levelCell, characterName, name;
  };
  // A negative level marks a hidden game: -5 appears as 枢5 in the table, as 枢五区 in the record's
  // text, and in the JSON as level 5 with hidden set to true. The better record comes second here,
  // so the order of the table cannot be mistaken for the order of entry.
  const Record records[] = {
      {12345, 7, 203, 3, "記録： 僕、七区、一二三四五〇点", "7", "僕", "ぼく"},
      {98765, -5, 216, 8, "記録： 儂、枢五区、九八七六五〇点", "枢5", "儂", "Hidden Hero"},
  };
  Browser browser(port());
  for (const Record& r : records) {
    SCOPED_TRACE(r.recordText);
    std::string password = zevdataPassword(r.score, r.level, r.character, r.digit);
    httplib::Result form = browser.get("/hiscore_enter.shtml?" + password);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find(r.recordText), std::string::npos);
    EXPECT_NE(form->body.find("<dd class=\"chara\" lang=\"ja\">" + r.characterName + "</dd>"), std::string::npos);
    // The factor is 64 bits wide because ten times a large 32-bit score would overflow. For the
    // second record it gives 987650.
    EXPECT_NE(form->body.find("<dd class=\"score\">" + std::to_string(r.score * 10ull) + "</dd>"), std::string::npos);
    // The closing tag is left out, so this compares only the beginning of the cell.
    EXPECT_NE(form->body.find("<dd class=\"level\">" + r.levelCell), std::string::npos);
    // The token comes from the form this same browser was just given, as the server ties tokens to
    // the session cookie.
    httplib::Result sent = browser.post(
        "/hiscore_enter.shtml", {{"password", password}, {"name", r.name}, {"token", formToken(form->body)}});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 201) << sent->body;
  }

  httplib::Result table = browser.get("/hiscore.shtml?list=password");
  ASSERT_TRUE(table);
  std::vector<Row> rows = tableRows(table->body);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Hidden Hero");
  EXPECT_EQ(rows[0].character, "儂");
  EXPECT_EQ(rows[0].level, "枢5");
  EXPECT_EQ(rows[0].score, "987650");
  EXPECT_EQ(rows[1].place, 2);
  EXPECT_EQ(rows[1].name, "ぼく");
  EXPECT_EQ(rows[1].score, "123450");

  nlohmann::json data = json();
  ASSERT_EQ(data["total"], 2);
  const nlohmann::json& best = data["rows"][0];
  EXPECT_EQ(best["name"], "Hidden Hero");
  EXPECT_EQ(best["character"], 216);
  EXPECT_EQ(best["character_name"], "儂");
  EXPECT_EQ(best["level"], 5);
  EXPECT_EQ(best["hidden"], true);
  EXPECT_EQ(best["score"], 987650);
  EXPECT_EQ(best["record"], "記録： 儂、枢五区、九八七六五〇点");
  EXPECT_EQ(data["rows"][1]["place"], 2);
}

TEST_P(RankingSiteTest, RefusesPasswordsTheGameDidNotMake) {
  const std::string good = zevdataPassword(12345, 7, 203, 3);
  // The bare symbols of the password, without its dashes, are the raw material for the altered
  // ones below.
  std::string symbols;
  for (char c : good)
    if (c != '-') symbols += c;
  // Puts a dash before every fourth symbol except the first, so an altered password keeps the
  // usual look and is refused for its content: 15 symbols become groups of 4, 4, 4 and 3.
  auto grouped = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (i && i % 4 == 0) out += '-';
      out += s[i];
    }
    return out;
  };
  // The three messages stand for three stages of checking: the text does not have the form of a
  // password, it has the form but does not decode, or it decodes to values outside the game's
  // range.
  const char* notAPassword = "番付登録用のパスワードではありません";
  const char* doesNotDecode = "このパスワードは読み取れません";
  const char* notAGameRecord = "ゲームでは出せない値";
  struct Case {
    std::string text, message;
  };
  // The two entries built with makePassword are properly encoded, so only the check of their
  // values can refuse them. In the entry with the 0, the first symbol of the second group is
  // replaced: characters 0 to 3 are kept, then come the dash and the 0, then the rest from
  // character 6.
  std::vector<Case> cases = {
      {"K7RX-D3WH-MPZ5-9BTF", doesNotDecode},                       // forged: symbols of the alphabet
      {grouped(symbols.substr(0, 15)), notAPassword},              // truncated
      {grouped(symbols + "K"), notAPassword},                      // one symbol too many
      {std::string(5000, 'K'), notAPassword},                      // overlong
      {good.substr(0, 18) + "Ñ", notAPassword},                    // non-ASCII
      {"４８Ｗ６－８Ｙ２Ｖ－８ＭＬＨ－７ＺＺＮ", notAPassword},   // full-width
      {good.substr(0, 4) + "-0" + good.substr(6), notAPassword},   // 0 is not a symbol
      {makePassword(1'000'000'000, 1, 202, 0), notAGameRecord},    // above the game's score cap
      {makePassword(100, 1, 217, 0), notAGameRecord},              // no such character
  };
  // Tampered: every position changed to the next symbol of the alphabet.
  for (size_t i = 0; i < symbols.size(); ++i) {
    std::string tampered = symbols;
    const char* at = std::strchr(PASSWORD_ALPHABET, tampered[i]);
    // The remainder wraps the last of the 32 symbols round to the first. Changing one symbol at a
    // time shows that an error at any position is noticed.
    tampered[i] = PASSWORD_ALPHABET[(at - PASSWORD_ALPHABET + 1) % 32];
    cases.push_back({grouped(tampered), doesNotDecode});
  }

  Browser browser(port());
  // A valid token, so that the posts below are refused for their password with 400 and not for
  // their token with 403.
  std::string token = formTokenOf(browser);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Both ways in are tried for each text: the address that shows the form, and a direct post
    // that skips it.
    httplib::Result shown = browser.get("/hiscore_enter.shtml?password=" + query(c.text));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 400);
    EXPECT_NE(shown->body.find(c.message), std::string::npos);
    EXPECT_EQ(formToken(shown->body), "") << "a refused password must not get an entry form";
    httplib::Result sent =
        browser.post("/hiscore_enter.shtml", {{"password", c.text}, {"name", "Forger"}, {"token", token}});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 400);
  }
  // None of the refused posts may have left a row behind.
  EXPECT_EQ(json()["total"], 0);

  // As a player may type it: small letters, spaces instead of dashes.
  std::string typed = symbols.substr(0, 4) + " " + symbols.substr(4, 4) + " " + symbols.substr(8, 4) + " " +
                      symbols.substr(12);
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  httplib::Result accepted = browser.get("/hiscore_enter.shtml?password=" + query(typed));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200);
  // The form must carry the password in its normal spelling, with capitals and dashes, whatever
  // the player typed.
  EXPECT_NE(accepted->body.find("value=\"" + good + "\""), std::string::npos);
}

TEST_P(RankingSiteTest, NamesAreStoredVerbatimAndShownEscaped) {
  struct Case {
    std::string name, shown;
  };
  // The names stay within the limit of 16 characters, which the first one reaches exactly, so only
  // the handling of their characters is tested. The last one looks percent-encoded already and
  // must not be decoded a second time; the one with &amp; must be escaped again and not taken as
  // finished HTML.
  const Case cases[] = {
      {"<script>alert(1)", "&lt;script&gt;alert(1)"},
      {"\"><img src=x>", "&quot;&gt;&lt;img src=x&gt;"},
      {"' onmouseover='x", "&#39; onmouseover=&#39;x"},
      {"');DROP TABLE--", "&#39;);DROP TABLE--"},
      {"x' OR '1'='1", "x&#39; OR &#39;1&#39;=&#39;1"},
      {"1; DELETE FROM x", "1; DELETE FROM x"},
      {"&amp;&lt;", "&amp;amp;&amp;lt;"},
      {"名前<b>太字</b>", "名前&lt;b&gt;太字&lt;/b&gt;"},
      {"%27%3C%3E", "%27%3C%3E"},
  };
  Browser browser(port());
  uint32_t score = 5000;
  for (const Case& c : cases) {
    // Each name needs a password of its own, since a password is accepted once. The rising score
    // also fixes the order of the table.
    httplib::Result r = enterRecord(browser, makePassword(score++, 3, 204, 1), c.name);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201) << c.name;
    EXPECT_NE(r->body.find("<dd class=\"name\">" + c.shown + "</dd>"), std::string::npos) << c.name;
  }
  httplib::Result table = browser.get("/hiscore.shtml?list=password");
  ASSERT_TRUE(table);
  std::vector<Row> rows = tableRows(table->body);
  ASSERT_EQ(rows.size(), std::size(cases));
  nlohmann::json data = json();
  ASSERT_EQ(data["total"], std::size(cases));
  // Best first: the last one entered has the highest score.
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Reads the cases backwards: row 0 belongs to the last case.
    const Case& c = cases[std::size(cases) - 1 - i];
    EXPECT_EQ(rows[i].name, c.shown);
    // The JSON must give the name as it was sent, while the HTML row above holds the escaped form
    // of the same stored text.
    EXPECT_EQ(data["rows"][i]["name"], c.name);
  }
  // Searches the whole page, so an unescaped copy outside the name cells would be found too.
  EXPECT_EQ(table->body.find("<script>"), std::string::npos);
  EXPECT_EQ(table->body.find("<img src=x>"), std::string::npos);
}

TEST_P(RankingSiteTest, NamesFollowTheEntryRules) {
  struct Case {
    std::string sent;
    int status;
    std::string stored;  // the name as the table keeps it; "" when refused
    std::string message;
  };
  // Blanks at both ends are removed, the ideographic space U+3000 included, and a name of blanks
  // alone counts as empty. The limit is counted in characters, not bytes: sixteen kanji are
  // accepted although they take 48 bytes in UTF-8, and seventeen are refused. The last three are a
  // tab, the delete character and bytes that are not valid UTF-8.
  const Case cases[] = {
      {"  Tom  ", 201, "Tom", ""},
      {"\u3000名前\u3000", 201, "名前", ""},
      {"一二三四五六七八九十一二三四五六", 201, "一二三四五六七八九十一二三四五六", ""},
      {"一二三四五六七八九十一二三四五六七", 400, "", "名前は16文字までです。"},
      {"", 400, "", "名前を入力してください。"},
      {"   ", 400, "", "名前を入力してください。"},
      {"a\tb", 400, "", "名前に制御文字は使えません。"},
      {"a\x7F", 400, "", "名前に制御文字は使えません。"},
      {"\xFF\xFE", 400, "", "名前の文字コードが正しくありません"},
  };
  Browser browser(port());
  std::vector<std::string> stored;
  uint32_t score = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    httplib::Result r = enterRecord(browser, makePassword(score++, 1, 202, 0), c.sent);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (!c.message.empty()) {
      EXPECT_NE(r->body.find(c.message), std::string::npos);
      // Refused: the form comes back so that the player can correct the name.
      EXPECT_NE(formToken(r->body), "");
    }
    // Inserted at the front because a later name has a higher score. The list ends as the sixteen
    // kanji, 名前, Tom, which is the table's order.
    if (c.status == 201) stored.insert(stored.begin(), c.stored);
  }
  nlohmann::json data = json();
  ASSERT_EQ(data["total"], stored.size());
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(data["rows"][i]["name"], stored[i]);
}

TEST_P(RankingSiteTest, SamePasswordIsStoredOnce) {
  const std::string password = zevdataPassword(4321, 2, 207, 5);
  Browser browser(port());
  httplib::Result first = enterRecord(browser, password, "First");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 201);

  std::string lower = password;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string undashed = password;
  std::erase(undashed, '-');
  // Sent again from a form the player still has open.
  std::string token = formTokenOf(browser);
  // The token was taken from the general entry page, since the page for a registered password no
  // longer offers a form, as checked further down. All three spellings must be recognised as the
  // same password.
  for (const std::string& again : {password, lower, undashed}) {
    httplib::Result r =
        browser.post("/hiscore_enter.shtml", {{"password", again}, {"name", "Second"}, {"token", token}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409) << again;
    // The refusal names the player already stored, which also shows that "Second" did not replace
    // "First".
    EXPECT_NE(r->body.find("既に番付に登録されています（名前：First"), std::string::npos);
  }
  httplib::Result form = browser.get("/hiscore_enter.shtml?" + password);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("登録済みです"), std::string::npos);
  EXPECT_EQ(formToken(form->body), "");

  // Many players sending one password at the same moment still make one row.
  const std::string contested = zevdataPassword(8765, 4, 210, 1);
  // Each sender fetches its token first and then spins until all eight are ready, so the posts
  // start together and the slower page requests do not spread them out.
  constexpr int SENDERS = 8;
  std::atomic<int> created{0}, refused{0}, ready{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < SENDERS; ++i) {
    // i is copied because the loop goes on changing it while the thread runs.
    senders.emplace_back([&, i] {
      Browser own(port());
      std::string ownToken = formTokenOf(own);
      ++ready;
      while (ready < SENDERS) std::this_thread::yield();
      httplib::Result r = own.post("/hiscore_enter.shtml", {{"password", contested},
                                                            {"name", "Racer " + std::to_string(i)},
                                                            {"token", ownToken}});
      if (r && r->status == 201) ++created;
      if (r && r->status == 409) ++refused;
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(refused, SENDERS - 1);
  // One row for "First" and one for whichever racer won.
  EXPECT_EQ(json()["total"], 2);
}

TEST_P(RankingSiteTest, ManyClientsShareOneDatabaseConnection) {
  // Entries wait for their group's commit without holding a connection, so one is enough.
  ASSERT_TRUE(site.restart({"--db-connections", "1", "--threads", "64"}));
  // 16 clients with 8 entries each make 128 rows.
  constexpr int CLIENTS = 16, ENTRIES = 8;
  std::atomic<int> created{0}, failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < CLIENTS; ++c) {
    clients.emplace_back([&, c] {
      Browser own(port());
      std::string token = formTokenOf(own);
      for (int k = 0; k < ENTRIES; ++k) {
        // A step of 100 per client leaves room for its 8 entries, so no two passwords are equal:
        // client 3 with k 5 uses score 10305. The names repeat on purpose within a client.
        std::string password = makePassword(static_cast<uint32_t>(10000 + c * 100 + k), 2, 206, k % 10);
        httplib::Result r = own.post("/hiscore_enter.shtml", {{"password", password}, {"name", playerName(c)}, {"token", token}});
        // Reading the table after each entry makes reads and writes compete for the single
        // connection. A failed entry shows as a missing count in created, a failed read in
        // failures.
        httplib::Result table = own.get("/hiscore.shtml?mode=normal&list=password");
        if (r && r->status == 201) ++created;
        if (!table || table->status != 200) ++failures;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(created, CLIENTS * ENTRIES);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(json()["total"], CLIENTS * ENTRIES);
}

TEST_P(RankingSiteTest, TableIsPagedAndFiltered) {
  constexpr int ENTRIES = 120;
  Browser browser(port());
  std::string token = formTokenOf(browser);
  // Every fourth game hidden, characters in turn, scores all different.
  for (int i = 0; i < ENTRIES; ++i) {
    // i = 8 gives level -9, a hidden game, and i = 5 gives level 6. Of 120 entries 30 are hidden
    // and 90 normal, and each of the 15 characters appears 8 times.
    int level = i % 4 == 0 ? -(1 + i % 9) : 1 + i % 9;
    std::string password = makePassword(1000 + 7 * i, static_cast<int16_t>(level), static_cast<uint8_t>(202 + i % 15), i % 10);
    httplib::Result r = browser.post("/hiscore_enter.shtml",
                                     {{"password", password}, {"name", playerName(i)}, {"token", token}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201);
  }

  struct Case {
    std::string query;
    size_t rows;
    int firstPlace;
    int64_t total;
    bool previous, next;
  };
  // A page holds 50 rows, so page 3 has the remaining 20 and page 4 is empty but still links back.
  // A page that is no number means page 1, and an unknown character is ignored as a filter. Places
  // are counted within the filtered list. Character 205 belongs to the entries with i % 15 == 3;
  // of those only 48 and 108 are multiples of 4, hence 2 hidden ones.
  const Case cases[] = {
      {"", 50, 1, ENTRIES, false, true},
      {"?page=2", 50, 51, ENTRIES, true, true},
      {"?page=3", 20, 101, ENTRIES, true, false},
      {"?page=4", 0, 0, ENTRIES, true, false},
      {"?page=abc", 50, 1, ENTRIES, false, true},
      {"?character=205", 8, 1, 8, false, false},
      {"?character=999", 50, 1, ENTRIES, false, true},
      {"?mode=hidden", 30, 1, 30, false, false},
      {"?mode=normal", 50, 1, 90, false, true},
      {"?mode=normal&page=2", 40, 51, 90, true, false},
      {"?character=205&mode=hidden", 2, 1, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // The list parameter is added to every request, because entries made by password alone are not
    // in the default list.
    httplib::Result page = browser.get("/hiscore.shtml" + c.query + (c.query.empty() ? "?" : "&") + "list=password");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    std::vector<Row> rows = tableRows(page->body);
    ASSERT_EQ(rows.size(), c.rows);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].place, c.firstPlace + static_cast<int>(i));
      if (i) {
        // Strictly greater, which holds because the scores 1000 + 7 * i are all different.
        EXPECT_GT(std::stoll(rows[i - 1].score), std::stoll(rows[i].score));
      }
      if (c.query.find("character=205") != std::string::npos) {
        EXPECT_EQ(rows[i].character, "自");
      }
      if (c.query.find("mode=hidden") != std::string::npos) {
        EXPECT_EQ(rows[i].level.rfind("枢", 0), 0u);
      }
      if (c.query.find("mode=normal") != std::string::npos) {
        EXPECT_EQ(rows[i].level.find("枢"), std::string::npos);
      }
    }
    EXPECT_EQ(page->body.find("rel=\"prev\"") != std::string::npos, c.previous);
    EXPECT_EQ(page->body.find("rel=\"next\"") != std::string::npos, c.next);
    if (c.query.find("mode=normal") != std::string::npos && c.next) {
      // The link to the next page must keep the filter and the list, or paging would leave the
      // filtered view. Its ampersands are escaped, as HTML attributes require.
      EXPECT_NE(page->body.find("href=\"/hiscore.shtml?page=2&amp;mode=normal&amp;list=password\""), std::string::npos);
    }

    std::string jsonQuery = c.query.empty() ? "?" : c.query + "&";
    nlohmann::json data = json("/hiscore.json" + jsonQuery + "list=password");
    // The same query must select the same rows in JSON; total counts all matches, not only those
    // of the page.
    EXPECT_EQ(data["total"], c.total);
    EXPECT_EQ(data["rows"].size(), c.rows);
  }

  nlohmann::json all = json("/hiscore.json?per_page=200&list=password");
  ASSERT_EQ(all["rows"].size(), static_cast<size_t>(ENTRIES));
  for (int i = 0; i < ENTRIES; ++i) {
    EXPECT_EQ(all["rows"][i]["place"], i + 1);
    // The last entry has the highest score, so place 1 is P119 and place 120 is P0.
    EXPECT_EQ(all["rows"][i]["name"], playerName(ENTRIES - 1 - i));
  }
}

TEST_P(RankingSiteTest, EntryFormsNeedTheirToken) {
  const std::string password = zevdataPassword(2468, 6, 212, 2);
  Browser player(port());
  httplib::Result form = player.get("/hiscore_enter.shtml?" + password);
  ASSERT_TRUE(form);
  ASSERT_TRUE(player.cookies().count("zev_session"));
  EXPECT_NE(form->get_header_value("Set-Cookie").find("SameSite=Strict"), std::string::npos);
  EXPECT_NE(form->get_header_value("Set-Cookie").find("HttpOnly"), std::string::npos);
  std::string token = formToken(form->body);
  ASSERT_NE(token, "");

  // The second browser asks for the same password, so its token differs from the player's by
  // session only.
  Browser other(port());
  httplib::Result otherForm = other.get("/hiscore_enter.shtml?" + password);
  ASSERT_TRUE(otherForm);
  std::string tampered = token;
  // Swaps the last character for one that is certain to differ, whatever it was.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  Browser cookieless(port());

  struct Case {
    const char* what;
    Browser* sender;
    std::string token;
  };
  // The password is valid and still free in each case, so the token alone decides. The far-future
  // token replaces the part before the dot and keeps the rest, which therefore no longer belongs
  // to it.
  const Case cases[] = {
      {"no token", &player, ""},
      {"another browser's token", &player, formToken(otherForm->body)},
      {"an altered token", &player, tampered},
      {"a token without its cookie", &cookieless, token},
      {"a token from the far future", &player, "99999999999." + token.substr(token.find('.') + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Result r =
        c.sender->post("/hiscore_enter.shtml", {{"password", password}, {"name", "Mallory"}, {"token", c.token}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_NE(r->body.find("フォームの有効期限が切れたか"), std::string::npos);
  }
  EXPECT_EQ(json()["total"], 0);

  // The refusal carries a fresh form, so the player only has to send it again.
  httplib::Result refused = cookieless.post("/hiscore_enter.shtml", {{"password", password}, {"name", "Alice"}});
  ASSERT_TRUE(refused);
  // This post succeeds only if the refusals also gave the browser a session cookie to match the
  // token, since a token without its cookie was refused above.
  httplib::Result again = cookieless.post(
      "/hiscore_enter.shtml", {{"password", password}, {"name", "Alice"}, {"token", formToken(refused->body)}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 201);
}

TEST_P(RankingSiteTest, LanguageFollowsTheBrowserUnlessSwitched) {
  Browser browser(port());
  httplib::Result english = browser.get("/hiscore.shtml", {{"Accept-Language", "en-GB,en;q=0.9,ja;q=0.5"}});
  ASSERT_TRUE(english);
  EXPECT_NE(english->body.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(english->body.find("href=\"/language?set=ja&amp;back=%2Fhiscore.shtml\""), std::string::npos);

  // The way back is percent-encoded so that its own question mark and equals sign stay part of the
  // one parameter; the Location header must hold it decoded.
  httplib::Result sw = browser.get("/language?set=ja&back=%2Fhiscore.shtml%3Fpage%3D2");
  ASSERT_TRUE(sw);
  EXPECT_EQ(sw->status, 303);
  EXPECT_EQ(sw->get_header_value("Location"), "/hiscore.shtml?page=2");
  // The header asks for English again, so the Japanese page shows that this browser's explicit
  // choice outranks it.
  httplib::Result japanese = browser.get("/hiscore.shtml", {{"Accept-Language", "en"}});
  ASSERT_TRUE(japanese);
  EXPECT_NE(japanese->body.find("<html lang=\"ja\">"), std::string::npos);

  // The way back stays on this site.
  for (const char* back : {"%2F%2Fevil.example%2F", "https%3A%2F%2Fevil.example%2F", "%2F%5Cevil.example",
                           "%2F%0D%0ASet-Cookie%3A%20x%3D1"}) {
    // Decoded, the values are an address beginning with two slashes, a complete address, a slash
    // followed by a backslash, which browsers read like two slashes, and a path with a line break
    // that would start a header of its own. Each must fall back to the front page.
    httplib::Result r = browser.get(std::string("/language?set=en&back=") + back);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), "/") << back;
  }
}

// Every test above runs once per backend, so both databases must give the same visible results.
INSTANTIATE_TEST_SUITE_P(Backends, RankingSiteTest, ::testing::Values(Backend::SQLITE, Backend::POSTGRES),
                         backendTestName);

}  // namespace
}  // namespace zev::test
