// The rules behind the entry form, where the edge cases are many and the server is not needed:
// names, languages, form tokens, the per-address limits.
#include <gtest/gtest.h>

#include "tools/rankd/entry_checks.h"
#include "tools/rankd/form_token.h"
#include "tools/rankd/rate_limiter.h"
#include "tools/rankd/texts.h"

namespace zev::rankd {
namespace {

// Drives the checks behind the entry form directly: names, passwords, language choice, form tokens
// and the per-address limits. Where the cases are many, a test walks a table of inputs and
// expected results and prints the row's own text on failure, so a new rule is usually one more
// row. The tests share no state, as each makes its own keys, sessions and limiters. Time is handed
// in as a value, so expiry and refilling are tested without waiting.
TEST(EntryRulesTest, NamesAreTrimmedAndChecked) {
  struct Case {
    std::string text;
    NameVerdict verdict;
    std::string name;
  };
  const Case cases[] = {
      {"Tom", NameVerdict::OK, "Tom"},
      {" \t Tom \u3000\u00A0", NameVerdict::OK, "Tom"},
      {"Tom  Jerry", NameVerdict::OK, "Tom  Jerry"},
      {"\u3000", NameVerdict::EMPTY, ""},
      {"", NameVerdict::EMPTY, ""},
      {"0123456789abcdef", NameVerdict::OK, "0123456789abcdef"},
      {"0123456789abcdefg", NameVerdict::TOO_LONG, ""},
      // Sixteen characters, not sixteen bytes or UTF-16 units.
      {"🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮", NameVerdict::OK, "🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮"},
      {"🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮🎮", NameVerdict::TOO_LONG, ""},
      {std::string(10000, 'a'), NameVerdict::TOO_LONG, ""},
      {"a\nb", NameVerdict::CONTROL_CHARACTER, ""},
      {std::string("a\0b", 3), NameVerdict::CONTROL_CHARACTER, ""},
      {"a\x7F", NameVerdict::CONTROL_CHARACTER, ""},
      {"a\u0085b", NameVerdict::CONTROL_CHARACTER, ""},  // C1 NEXT LINE inside the name
      {"a\u009Bb", NameVerdict::CONTROL_CHARACTER, ""},
      {"\xC0\xBC", NameVerdict::NOT_UTF8, ""},          // overlong '<'
      {"\xE0\x80\xBC", NameVerdict::NOT_UTF8, ""},      // overlong '<' in three bytes
      {"\xED\xA0\x80", NameVerdict::NOT_UTF8, ""},      // a surrogate
      {"\xF4\x90\x80\x80", NameVerdict::NOT_UTF8, ""},  // past U+10FFFF
      {"abc\xE3\x81", NameVerdict::NOT_UTF8, ""},       // cut off
      {"\x80", NameVerdict::NOT_UTF8, ""},
      // Nothing that shows: joiners, format characters, fillers, alone or together.
      {"\u200D", NameVerdict::INVISIBLE, ""},
      {"\u200B\u2060\uFEFF", NameVerdict::INVISIBLE, ""},
      {"\u3164\u115F", NameVerdict::INVISIBLE, ""},
      {"\U000E0041\u00AD", NameVerdict::INVISIBLE, ""},
      {"a\u200Db", NameVerdict::OK, "a\u200Db"},  // a joiner inside a visible name is the name's own
      // Text that turns around what follows it on the page.
      {"\u202Emoc.live", NameVerdict::DIRECTION_CONTROL, ""},
      {"Tom\u2067", NameVerdict::DIRECTION_CONTROL, ""},
      {"\u200FTom", NameVerdict::DIRECTION_CONTROL, ""},
      {"\u061C", NameVerdict::DIRECTION_CONTROL, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    // The cut to 40 bytes keeps the row of ten thousand letters from flooding the failure message.
    EXPECT_EQ(checkName(c.text, name), c.verdict) << c.text.substr(0, 40);
    // A refused row's expected name is never compared, so these rows do not say what checkName
    // leaves in its output.
    if (c.verdict == NameVerdict::OK) {
      EXPECT_EQ(name, c.name);
    }
  }
}

TEST(EntryRulesTest, OneRecordAndStartDigitIsOnePassword) {
  std::string made = makePassword(12345, -3, 209, 6);
  std::string typed = made;
  // The cast to unsigned char is needed because std::tolower is undefined for a negative char.
  for (char& c : typed) c = c == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  CheckedPassword checked;
  ASSERT_EQ(checkPassword(typed, checked), PasswordVerdict::OK);
  // Typed in lower case with spaces for dashes, the password still comes back in the form
  // makePassword gave, so two spellings of it compare equal.
  EXPECT_EQ(checked.canonical, made);
  EXPECT_EQ(checked.record.level, -3);
  EXPECT_TRUE(checked.record.hidden);
  // The game caps its score, and the four character bits reach one code past the last.
  EXPECT_EQ(checkPassword(makePassword(GAME_SCORE_CAP, 1, 216, 0), checked), PasswordVerdict::OK);
  EXPECT_EQ(checkPassword(makePassword(GAME_SCORE_CAP + 1, 1, 216, 0), checked), PasswordVerdict::NOT_A_GAME_RECORD);
  // Four bits hold sixteen codes; with 217 the one past the last, they run from 202 to 217 and 216
  // is the highest a record may carry.
  EXPECT_EQ(checkPassword(makePassword(1, 1, 217, 0), checked), PasswordVerdict::NOT_A_GAME_RECORD);
  // Spaces may stand in for dashes but not trail on at length. This verdict differs from
  // NOT_A_GAME_RECORD, given above to well-formed passwords whose record the game cannot make.
  EXPECT_EQ(checkPassword(made + std::string(60, ' '), checked), PasswordVerdict::NOT_A_PASSWORD);
}

TEST(EntryRulesTest, LanguageIsTheCookieElseTheBrowsersPreference) {
  struct Case {
    std::string cookie, accept;
    Language expected;
  };
  // A cookie naming a known language wins; "de" does not, so the header decides. In "fr, ja;q=0.3,
  // EN-gb;q=0.4" the unknown fr is passed over despite its higher weight, and 0.4 beats 0.3. With
  // both languages at q=0, or a weight that is no number, the answer falls back to Japanese.
  const Case cases[] = {
      {"", "", Language::JAPANESE},
      {"", "en", Language::ENGLISH},
      {"", "en-US,en;q=0.9", Language::ENGLISH},
      {"", "fr-FR, fr;q=0.9", Language::JAPANESE},
      {"", "fr, en;q=0.8, ja;q=0.9", Language::JAPANESE},
      {"", "fr, ja;q=0.3, EN-gb;q=0.4", Language::ENGLISH},
      {"", "en;q=0, ja;q=0", Language::JAPANESE},
      {"", "en;q=abc", Language::JAPANESE},
      {"", "ja, en", Language::JAPANESE},
      {"en", "ja", Language::ENGLISH},
      {"ja", "en", Language::JAPANESE},
      {"de", "en", Language::ENGLISH},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseLanguage(c.cookie, c.accept), c.expected) << c.cookie << " | " << c.accept;
  }
}

TEST(EntryRulesTest, FormTokensBelongToOneSessionAndExpire) {
  FormKey key{}, otherKey{};
  ASSERT_EQ(newFormKey(key), 0);
  ASSERT_EQ(newFormKey(otherKey), 0);
  std::string session = newSessionValue(), otherSession = newSessionValue();
  ASSERT_TRUE(isSessionValue(session));
  // Were the two sessions equal, the "another session" row below would prove nothing.
  ASSERT_NE(session, otherSession);
  const int64_t made = 1'700'000'000;
  std::string token = makeFormToken(key, session, made);
  struct Case {
    const char* what;
    // A reference, so the keys must outlive the table; they are declared before it for that reason
    // too.
    const FormKey& key;
    std::string session, token;
    int64_t now;
    bool accepted;
  };
  // The two rows with a changed issue time or no signature rebuild the token around its dot, so
  // the time alone cannot pass. A token may seem 30 seconds early, for clocks that step back, but
  // not an hour. In the last row the token is rightly made for "x" with the right key, so the
  // refusal has to come from the session value itself.
  const Case cases[] = {
      {"fresh", key, session, token, made, true},
      {"an hour later", key, session, token, made + 3600, true},
      {"too old", key, session, token, made + FORM_TOKEN_LIFETIME + 1, false},
      {"clock stepped back a little", key, session, token, made - 30, true},
      {"made in the future", key, session, token, made - 3600, false},
      {"another session", key, otherSession, token, made, false},
      {"another server's key", otherKey, session, token, made, false},
      {"issue time changed", key, session, "1700000001" + token.substr(token.find('.')), made, false},
      {"no signature", key, session, "1700000000.", made, false},
      {"garbage", key, session, "not a token", made, false},
      {"session not from us", key, "x", makeFormToken(key, "x", made), made, false},
  };
  for (const Case& c : cases) EXPECT_EQ(checkFormToken(c.key, c.session, c.token, c.now), c.accepted) << c.what;
}

TEST(EntryRulesTest, RateLimitAllowsABurstThenTheRate) {
  // Two requests a second, with a burst of four.
  RateLimiter limiter(2, 4);
  auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  int retry = 0;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(limiter.allow("192.0.2.1", t0, retry)) << i;
  EXPECT_FALSE(limiter.allow("192.0.2.1", t0, retry));
  // The next request is due in half a second, reported as a whole second.
  EXPECT_EQ(retry, 1);
  EXPECT_TRUE(limiter.allow("192.0.2.2", t0, retry)) << "another address has its own bucket";
  // Half a second at two a second earns exactly one request, so the second one at the same instant
  // is refused.
  EXPECT_TRUE(limiter.allow("192.0.2.1", t0 + std::chrono::milliseconds(500), retry));
  EXPECT_FALSE(limiter.allow("192.0.2.1", t0 + std::chrono::milliseconds(500), retry));
  // A long pause refills to the burst, no more.
  auto later = t0 + std::chrono::minutes(10);
  // Ten minutes would earn 1200 requests, yet the bucket holds four.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(limiter.allow("192.0.2.1", later, retry));
  EXPECT_FALSE(limiter.allow("192.0.2.1", later, retry));

  // A rate of zero turns the limit off: a thousand calls at one instant all pass.
  RateLimiter off(0, 0);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(off.allow("192.0.2.1", t0, retry));
}

TEST(EntryRulesTest, ForgettingQuietAddressesKeepsBusyOnesLimited) {
  // One request a second, a burst of two, and room for three addresses.
  RateLimiter limiter(1, 2, 3);
  auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  int retry = 0;
  EXPECT_TRUE(limiter.allow("busy", t0, retry));
  EXPECT_TRUE(limiter.allow("busy", t0, retry));
  // Five minutes at one a second would have filled these buckets long ago, so forgetting them
  // gives their owners nothing.
  EXPECT_TRUE(limiter.allow("a", t0 - std::chrono::minutes(5), retry));
  EXPECT_TRUE(limiter.allow("b", t0 - std::chrono::minutes(5), retry));
  // The table is full; the two quiet addresses go, the busy one stays empty.
  EXPECT_TRUE(limiter.allow("c", t0, retry));
  // Had "busy" been forgotten to make room, it would start again with a full bucket and pass here.
  EXPECT_FALSE(limiter.allow("busy", t0, retry));
}

TEST(EntryRulesTest, AddressesCountByHostOrIpv6Network) {
  // An IPv4 address counts whole, also when written as a mapped IPv6 one. An IPv6 address counts
  // by its first 64 bits, since one host can commonly take many addresses within such a network
  // and would otherwise get a new bucket with each.
  const std::pair<const char*, const char*> cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
  };
  for (const auto& [address, key] : cases) EXPECT_EQ(clientKey(address), key) << address;
}

}  // namespace
}  // namespace zev::rankd
