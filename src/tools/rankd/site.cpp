/*
 * Answers the ranking site's requests with HTML, JSON and static files. handle() picks the
 * language, tries the page cache, settles the session and then hands a Context to one method per
 * page; those read the parameters, ask the store and build the markup as strings. Pages alike for
 * every visitor are cached under the ranking's version, while the entry pages depend on the
 * session, whose value the form token is tied to. Text from players or the database is escaped
 * where it enters the markup. A database failure while a page is being made becomes a 503 answer.
 */
#include "tools/rankd/site.h"

#include <algorithm>
#include <cstdlib>

#include "game/backup_data.h"
#include "game/ranking_password.h"
#include "platform/resources.h"
#include "tools/rankd/entry_checks.h"
#include "tools/rankd/html.h"
#include "tools/rankd/json_writer.h"
#include "tools/rankd/page_cache.h"
#include "tools/rankd/proof_texts.h"
#include "tools/rankd/site_parts.h"
#include "tools/rankd/site_play.h"
#include "tools/rankd/site_style.h"
#include "tools/rankd/texts.h"

namespace zev::rankd {

constexpr const char* SESSION_COOKIE = "zev_session";
constexpr const char* LANGUAGE_COOKIE = "lang";
// Bounds the row offset the table pages ask the store for, whatever page number an address holds.
constexpr int64_t PAGE_MAX = 1'000'000;
// The password as a player sent it is shown back at most this long.
constexpr size_t ECHO_MAX_BYTES = 80;


namespace site_parts {

// A missing parameter and an empty one look the same here; a caller that must tell them apart asks
// r.params itself, as passwordFromQuery() does.
std::string param(const SiteRequest& r, const std::string& name) {
  auto at = r.params.find(name);
  return at == r.params.end() ? "" : at->second;
}

// Widened to 64 bits before the multiplication, because a large 32-bit score times ten does not
// fit in 32 bits. A stored 123456 is shown as 1234560.
std::string displayedScore(uint32_t score) { return std::to_string(uint64_t{score} * 10); }

// The sign is the hidden-mode mark: 12 gives "12", and -12 gives "枢12".
std::string levelText(int16_t level) {
  return level < 0 ? "枢" + std::to_string(-int32_t{level}) : std::to_string(level);
}

// Cut at a character boundary, so that what is shown back is still UTF-8.
std::string shortened(std::string_view text) {
  if (text.size() <= ECHO_MAX_BYTES) return std::string(text);
  // Steps back while the byte after the cut continues a character. With three-byte characters
  // throughout, byte 80 is the last byte of the character that starts at 78, so the cut moves to
  // 78 and 26 whole characters stay. The ellipsis comes on top of the limit.
  size_t end = ECHO_MAX_BYTES;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "…";
}

// The language comes from the cookie or the Accept-Language header, so a cache between here and
// the browser must keep the answers apart by both.
SiteResponse html(int status, std::string body) {
  SiteResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Vary", "Accept-Language, Cookie");
  return r;
}

// For answers that hold a password, a form token or a passing state, which no cache should hand
// out later.
void noStore(SiteResponse& r) { r.headers.emplace_back("Cache-Control", "no-store"); }

// Compares names exactly, case included, so a page that brings its own policy must spell the
// header as addSecurityHeaders() does or both would be sent.
bool hasHeader(const SiteResponse& r, std::string_view name) {
  return std::any_of(r.headers.begin(), r.headers.end(), [&](const auto& h) { return h.first == name; });
}

// Every answer of the site carries these; a page that needs another policy (the game's) brings
// its own, which then stands alone.
void addSecurityHeaders(SiteResponse& r) {
  static const std::pair<const char*, const char*> DEFAULTS[] = {
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      // The entry form's address holds a password; no link may pass it on.
      {"Referrer-Policy", "no-referrer"},
      {"Content-Security-Policy",
       "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
       "frame-ancestors 'none'; base-uri 'none'"},
  };
  // Adding only what is missing also lets this run twice: errorPage() calls it, and handle() calls
  // it again on the same answer.
  for (const auto& [name, value] : DEFAULTS)
    if (!hasHeader(r, name)) r.headers.emplace_back(name, value);
}

// Escapes the message itself, so callers hand in plain text; markup or text escaped before would
// show up literally.
std::string errorParagraph(std::string_view message) {
  return "<p class=\"error\" role=\"alert\">" + escapeHtml(message) + "</p>\n";
}

// An empty name leaves its row out, which the entry form uses because the player has not given one
// yet. The level, score and record text are all made from the same decoded fields, so an entry
// from the store has to pass through recordOf() first.
std::string recordList(const Texts& t, const DecodedPassword& d, std::string_view name) {
  std::string level = escapeHtml(levelText(d.level));
  if (d.hidden) level += escapeHtml(t.hiddenMark);
  std::string out = "<dl class=\"record\">\n";
  if (!name.empty()) {
    out += "<dt>" + escapeHtml(t.nameLabel) + "</dt><dd class=\"name\">" + escapeHtml(name) + "</dd>\n";
  }
  out += "<dt>" + escapeHtml(t.characterLabel) + "</dt><dd class=\"chara\" lang=\"ja\">" +
         escapeHtml(characterName(d.character)) + "</dd>\n";
  out += "<dt>" + escapeHtml(t.levelLabel) + "</dt><dd class=\"level\">" + level + "</dd>\n";
  out += "<dt>" + escapeHtml(t.scoreLabel) + "</dt><dd class=\"score\">" + displayedScore(d.score) + "</dd>\n";
  out += "<dt>" + escapeHtml(t.recordLabel) + "</dt><dd class=\"record-text\" lang=\"ja\">" +
         escapeHtml(recordText(d.score, d.level, d.character)) + "</dd>\n";
  out += "</dl>\n";
  return out;
}

// Carries over just the fields recordList() shows. The start digit stays behind, so the password
// cannot be made again from the result; passwordOf() takes the entry itself.
DecodedPassword recordOf(const RankingEntry& e) {
  DecodedPassword d{};
  d.score = e.score;
  d.level = e.level;
  d.hidden = e.hidden;
  d.character = e.character;
  return d;
}

// Sent with GET, so the password comes back as "?password=..." to entryForm(). The value is
// escaped here and must be passed in raw.
std::string passwordPrompt(const Texts& t, std::string_view value) {
  return "<form class=\"password\" method=\"get\" action=\"" + std::string(ENTRY_PATH) +
         "\">\n<label for=\"password\">" + escapeHtml(t.passwordLabel) +
         "</label>\n<input id=\"password\" name=\"password\" type=\"text\" required "
         "autocomplete=\"off\" autocapitalize=\"characters\" spellcheck=\"false\" "
         "placeholder=\"XXXX-XXXX-XXXX-XXXX\" value=\"" +
         escapeHtml(value) + "\">\n<p class=\"hint\">" + escapeHtml(t.passwordHint) +
         "</p>\n<button type=\"submit\">" + escapeHtml(t.checkButton) + "</button>\n</form>\n";
}

// Character and mode stay open, so the filter names one of the two lists as a whole.
RankingFilter listOf(const RankingEntry& e) {
  RankingFilter f;
  f.list = e.proven ? EntryList::PROVEN : EntryList::PASSWORD;
  return f;
}

std::string replayLink(int64_t entryId) { return std::string(REPLAY_PATH) + std::to_string(entryId) + ".zrp"; }

// The result is meant for an HTML attribute, hence "&amp;" between the parameters; it would be
// wrong in a Location header. Every filter value that differs from what filterFrom() assumes must
// be written: PROVEN is left out because a missing list means PROVEN there, while ALL, the
// struct's own default, has to be named. Page 2 of both lists ends in "?page=2&amp;list=all".
std::string tableLink(const RankingFilter& filter, int64_t page) {
  std::string link = std::string(TABLE_PATH) + "?page=" + std::to_string(page);
  if (filter.character) link += "&amp;character=" + std::to_string(filter.character);
  if (filter.mode == ModeFilter::NORMAL) link += "&amp;mode=normal";
  if (filter.mode == ModeFilter::HIDDEN) link += "&amp;mode=hidden";
  if (filter.list == EntryList::PASSWORD) link += "&amp;list=password";
  if (filter.list == EntryList::ALL) link += "&amp;list=all";
  return link;
}

// Out-of-range filter values mean "no filter": a hand-edited address still shows a table.
RankingFilter filterFrom(const SiteRequest& r) {
  RankingFilter filter;
  std::string character = param(r, "character");
  char* end = nullptr;
  long code = std::strtol(character.c_str(), &end, 10);
  // The number must be the whole text: "210x" stops at the x and leaves the filter open, as an
  // empty value does.
  if (!character.empty() && *end == '\0' && code >= FIRST_CHARACTER &&
      code < FIRST_CHARACTER + CHARACTER_COUNT)
    filter.character = static_cast<int>(code);
  std::string mode = param(r, "mode");
  if (mode == "normal") filter.mode = ModeFilter::NORMAL;
  if (mode == "hidden") filter.mode = ModeFilter::HIDDEN;
  // The proven entries unless the password-only ones (or both) are asked for.
  std::string list = param(r, "list");
  // A missing or unknown list means PROVEN, not the ALL that a RankingFilter starts with.
  filter.list = list == "password" ? EntryList::PASSWORD : list == "all" ? EntryList::ALL : EntryList::PROVEN;
  return filter;
}

// Unusable text gives the fallback, while a number out of range is moved to the nearest bound.
// With a range of 1 to 1000000 and fallback 1, "0" gives 1, "2000000" gives 1000000 and "12a"
// gives 1.
int64_t numberParam(const SiteRequest& r, const std::string& name, int64_t fallback, int64_t low,
                    int64_t high) {
  std::string text = param(r, name);
  // Nine characters at most, so the conversion cannot overflow and the result fits an int as well.
  if (text.empty() || text.size() > 9) return fallback;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return fallback;
  return std::clamp<int64_t>(value, low, high);
}

// The empty text for OK is never shown: submitEntry() asks for a message only after a refusal.
const char* nameMessage(const Texts& t, NameVerdict verdict) {
  switch (verdict) {
    case NameVerdict::EMPTY: return t.nameEmpty;
    case NameVerdict::TOO_LONG: return t.nameTooLong;
    case NameVerdict::CONTROL_CHARACTER: return t.nameControl;
    case NameVerdict::NOT_UTF8: return t.nameNotUtf8;
    case NameVerdict::DIRECTION_CONTROL: return t.nameDirection;
    case NameVerdict::INVISIBLE: return t.nameInvisible;
    case NameVerdict::OK: break;
  }
  return "";
}

// The record is read for FACTORY_RECORD alone, so it need not hold anything meaningful for the
// other verdicts.
std::string passwordMessage(const Texts& t, Language language, PasswordVerdict verdict, const DecodedPassword& record) {
  switch (verdict) {
    case PasswordVerdict::NOT_A_PASSWORD: return t.notAPassword;
    case PasswordVerdict::DOES_NOT_DECODE: return t.doesNotDecode;
    case PasswordVerdict::NOT_A_GAME_RECORD: return t.notAGameRecord;
    case PasswordVerdict::FACTORY_RECORD:
      // The record goes in unescaped, since errorParagraph() escapes the finished message.
      return fillText(proofTextsFor(language).factoryRecord,
                      {{"record", recordText(record.score, record.level, record.character)}});
    case PasswordVerdict::OK: break;
  }
  return "";
}

// The password of an entry page: "?password=..." from the site's own form, or the whole query
// as zevrank sends it ("?XXXX-XXXX-XXXX-XXXX"). False when there is none.
// zevrank may name the replay's file beside it ("?XXXX-XXXX-XXXX-XXXX&replay=NAME").
bool passwordFromQuery(const SiteRequest& r, std::string& text) {
  // Asked by presence, not by value: an empty "password=" counts as a password sent and goes on to
  // be checked instead of bringing up the bare prompt.
  if (r.params.count("password")) {
    text = param(r, "password");
    return true;
  }
  const size_t named = r.params.count("replay");
  // Exactly one parameter may stand beside the optional replay. In
  // "?XXXX-XXXX-XXXX-XXXX&replay=a.zrp" there are two, one of them named, and the key without a
  // value is the password.
  if (r.params.size() == named + 1) {
    for (const auto& [key, value] : r.params) {
      if (key == "replay" || !value.empty()) continue;
      text = key;
      return true;
    }
  }
  // Any other shape is passed on as the raw text behind the question mark, so that the player sees
  // what was sent along with the refusal.
  size_t question = r.target.find('?');
  text = question == std::string::npos ? "" : r.target.substr(question + 1);
  return !text.empty();
}

// Where the language switch may send the browser back to: a path of this site.
bool isLocalPath(std::string_view path) {
  // Browsers read "//name" and "/\name" as the address of another host, so a second slash or
  // backslash is refused; "/" alone passes.
  if (path.empty() || path[0] != '/' || (path.size() > 1 && (path[1] == '/' || path[1] == '\\')))
    return false;
  for (char c : path) {
    // The path goes into a Location header, where a line break would start a new header and a
    // space or a raw non-ASCII byte does not belong.
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

}  // namespace site_parts
using namespace site_parts;

// Takes the first cookie of that name from a header such as "lang=ja; zev_session=abc". Each round
// cuts one pair off the front, so the loop ends with the header empty. The pair is split at its
// first equals sign, and later ones stay in the value. A missing cookie and an empty one both give
// "".
std::string cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t semicolon = header.find(';');
    std::string_view pair = header.substr(0, semicolon);
    header = semicolon == std::string_view::npos ? "" : header.substr(semicolon + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      std::string_view value = pair.substr(equals + 1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      return std::string(value);
    }
  }
  return "";
}

namespace {

// Pages that show the ranking, or nothing that changes, alike to every visitor: they are kept
// until the ranking changes.
bool isKeptPage(const SiteRequest& r) {
  if (r.method != "GET" && r.method != "HEAD") return false;
  const std::string& p = r.path;
  // A page may be listed here only if it does not use the session, because the kept copy goes to
  // other visitors. Rows and static files qualify; the entry form, which holds a token, does not.
  return p == "/" || p == TABLE_PATH || p == TABLE_JSON_PATH || p == "/site.css" || p == "/icon.png" ||
         p == "/favicon.ico";
}

// What a kept page is made of: its address as sent (the language switch's way back holds it)
// and its language.
std::string cacheKey(const SiteRequest& r, Language language) {
  // The chosen language is the key, not the header it came from, so visitors with different
  // Accept-Language lines share a copy. The query is part of the target, so each filter and page
  // number has its own. Compression is left out and passed to the cache's find() instead.
  std::string key = r.target;
  key += '\n';
  key += textsFor(language).code;
  return key;
}

Language languageOf(const SiteRequest& r) {
  return chooseLanguage(cookieValue(r.cookies, LANGUAGE_COOKIE), r.acceptLanguage);
}

}  // namespace

// The store is an abstract class and is used by reference, so it has to outlive the site. The
// cache sits behind a pointer, which lets the const request methods fill it.
Site::Site(RankingStore& store, const FormKey& key, SiteOptions options)
    : store_(store), key_(key), options_(options), cache_(std::make_unique<PageCache>()) {}

// Defined here, where PageCache is a complete type, as the unique_ptr needs to destroy it.
Site::~Site() = default;

// Gives a finished page without querying the entries or making anything. It is false for pages
// that are not kept, when the store cannot tell its version, and when no copy of that version is
// there; handle() then makes the page. The language is worked out as handle() does it, or the keys
// would not meet.
bool Site::cachedResponse(const SiteRequest& request, SiteResponse& out) const {
  uint64_t version = 0;
  return isKeptPage(request) && store_.rankingVersion(version) &&
         cache_->find(cacheKey(request, languageOf(request)), version, acceptsGzip(request.acceptEncoding), out);
}

SiteResponse Site::handle(const SiteRequest& request) const {
  Language language = languageOf(request);
  // The version comes before the page is made from the database: a change meanwhile makes the
  // page stale at once.
  uint64_t version = 0;
  const bool kept = isKeptPage(request) && store_.rankingVersion(version);
  SiteResponse response;
  // Returns before the session is looked at. The kept copy already carries the security headers,
  // and its paths never set the session cookie.
  if (kept && cache_->find(cacheKey(request, language), version, acceptsGzip(request.acceptEncoding), response))
    return response;
  std::string session = cookieValue(request.cookies, SESSION_COOKIE);
  // A missing or malformed cookie is replaced by a new session value, and the flag remembers it:
  // submitEntry() refuses a form that arrives without a valid session.
  bool fresh = !isSessionValue(session);
  if (fresh) session = newSessionValue();
  Context c{request, language, textsFor(language), session, fresh};

  bool get = request.method == "GET" || request.method == "HEAD";
  // Routes go by method and path together, so a known path with the wrong method, such as a POST
  // to the table, falls through to the 404 at the end.
  if (get && request.path == "/") {
    response = home(c);
  } else if (get && request.path == ENTRY_PATH) {
    response = entryForm(c);
  } else if (request.method == "POST" && request.path == ENTRY_PATH) {
    response = submitEntry(c);
  } else if (get && request.path == TABLE_PATH) {
    response = table(c);
  } else if (get && request.path == TABLE_JSON_PATH) {
    response = tableJson(c);
  } else if (get && request.path.rfind(PROOF_PATH, 0) == 0) {
    // Proofs and replays are matched by prefix because the rest of the path names the one wanted,
    // as in the links replayLink() makes.
    response = proofPage(c);
  } else if (get && request.path.rfind(REPLAY_PATH, 0) == 0) {
    response = replayDownload(c);
  } else if (get && request.path == "/language") {
    response = switchLanguage(c);
  } else if (get && (request.path == "/site.css" || request.path == "/icon.png" ||
                     request.path == "/favicon.ico")) {
    response = staticFile(c);
  } else if (get && (isPlayRequest(request.path) || isWatchRequest(request.path))) {
    response = game(c);
  } else {
    response = errorPage(request, 404);
  }
  // Forms are tied to the session, so the pages that carry one hand it out.
  if (fresh && request.path == ENTRY_PATH) {
    // Sent with the answer to a POST too: the refused form shown again holds a token for this new
    // session, so the next try can pass only if the browser has the cookie. SameSite=Strict keeps
    // the cookie off requests that other sites start, and HttpOnly keeps it from scripts.
    std::string cookie = std::string(SESSION_COOKIE) + "=" + session + "; Path=/; HttpOnly; SameSite=Strict";
    if (options_.secureCookies) cookie += "; Secure";
    response.headers.emplace_back("Set-Cookie", cookie);
  }
  addSecurityHeaders(response);
  // Only a complete page is kept. A 503 from a failing database would otherwise be served until
  // the ranking changed. The headers were added just before, so the stored copy has them.
  if (kept && response.status == 200) {
    const std::string key = cacheKey(request, language);
    cache_->keep(key, version, response);
    // Handed out as it is kept, the same for this client as for the next one.
    cache_->find(key, version, acceptsGzip(request.acceptEncoding), response);
  }
  return response;
}

// Takes the request rather than a Context, so it also works before a session or a route has been
// settled; it therefore chooses the language itself. A status without a case keeps the general
// heading and shows no further text.
SiteResponse Site::errorPage(const SiteRequest& request, int status) const {
  const Texts& t =
      textsFor(chooseLanguage(cookieValue(request.cookies, LANGUAGE_COOKIE), request.acceptLanguage));
  const char* heading = t.errorHeading;
  const char* text = "";
  switch (status) {
    case 400: heading = t.badRequestHeading; break;
    case 404: heading = t.notFoundHeading, text = t.notFoundText; break;
    case 413: heading = t.tooLargeHeading, text = t.tooLargeText; break;
    case 429: heading = t.tooManyHeading, text = t.tooManyText; break;
    case 500:
    case 503: heading = t.unavailableHeading, text = t.unavailableText; break;
    default: break;
  }
  std::string content = "<h1>" + escapeHtml(heading) + "</h1>\n";
  if (*text) content += errorParagraph(text);
  content += "<p><a href=\"/\">" + escapeHtml(t.navHome) + "</a> · <a href=\"" + TABLE_PATH + "\">" +
             escapeHtml(t.navTable) + "</a></p>\n";
  // The language switch on an error page leads to the home page instead of repeating the request
  // that failed.
  SiteResponse r = html(status, htmlPage(t, heading, "/", content));
  noStore(r);
  addSecurityHeaders(r);
  return r;
}

SiteResponse Site::home(const Context& c) const {
  const Texts& t = c.t;
  std::string content = "<h1>" + escapeHtml(t.homeHeading) + "</h1>\n";
  content += "<section class=\"intro\">\n<img class=\"icon\" src=\"/icon.png\" alt=\"\" width=\"64\" height=\"64\">\n";
  // The intro and the steps below go in unescaped, unlike the headings, so these texts are HTML
  // and must stay well formed.
  content += t.homeIntro;
  content += "\n</section>\n<section>\n<h2>" + escapeHtml(t.homeHowHeading) + "</h2>\n<ol class=\"steps\">\n";
  for (const char* step : t.homeSteps) content += std::string("<li>") + step + "</li>\n";
  content += "</ol>\n" + passwordPrompt(t, "") + "</section>\n";
  content += "<section>\n<h2>" + escapeHtml(t.homeLinksHeading) + "</h2>\n<ul class=\"links\">\n";
  content += "<li><a href=\"" + std::string(TABLE_PATH) + "\">" + escapeHtml(t.navTable) + "</a></li>\n";
  content += "<li><a href=\"" + std::string(ENTRY_PATH) + "\">" + escapeHtml(t.navEnter) + "</a></li>\n";
  content += "<li><a href=\"" + std::string(TABLE_JSON_PATH) + "\">" + TABLE_JSON_PATH + "</a></li>\n";
  content += "</ul>\n</section>\n";
  return html(200, htmlPage(t, t.siteTitle, c.request.target, content));
}

namespace site_parts {

// Builds the form for a password that has passed its check; entryForm() shows it first, and
// submitEntry() shows it again with the error and the name typed. Multipart is needed for the
// replay's bytes. The password travels in a hidden field as its canonical text, and the record
// shown above the form is not sent, because submitEntry() decodes it anew.
std::string entryFormHtml(const Texts& t, const CheckedPassword& p, std::string_view token,
                          std::string_view name, std::string_view error, const ReplayField& replay) {
  std::string content = "<h1>" + escapeHtml(t.enterHeading) + "</h1>\n<section class=\"card\">\n<h2>" +
                        escapeHtml(t.recordHeading) + "</h2>\n" + recordList(t, p.record, "") +
                        "<p class=\"password-shown\">" + escapeHtml(t.passwordLabel) + ": <code>" +
                        escapeHtml(p.canonical) + "</code></p>\n</section>\n";
  content += "<form class=\"entry\" method=\"post\" enctype=\"multipart/form-data\" action=\"" +
             std::string(ENTRY_PATH) + "\">\n";
  content += "<input type=\"hidden\" name=\"password\" value=\"" + escapeHtml(p.canonical) + "\">\n";
  content += "<input type=\"hidden\" name=\"token\" value=\"" + escapeHtml(token) + "\">\n";
  content += "<label for=\"name\">" + escapeHtml(t.nameLabel) + "</label>\n";
  content += "<input id=\"name\" name=\"name\" type=\"text\" required autocomplete=\"nickname\" value=\"" +
             escapeHtml(name) + "\">\n";
  content += "<p class=\"hint\">" + escapeHtml(t.nameHint) + "</p>\n";
  const std::string limit = std::to_string(replay.maxBytes);
  content += "<label for=\"replay\">" + escapeHtml(replay.t.replayLabel) + "</label>\n";
  content += std::string("<input id=\"replay\" name=\"replay\" type=\"file\" accept=\".zrp\"") +
             (replay.required ? " required" : "") + ">\n";
  // A page cannot choose a file for the player, so a replay named in the address is only mentioned
  // in the hint. The filled text is added as HTML, which is why the file name is escaped first.
  content += "<p class=\"hint\">" +
             (replay.named.empty()
                  ? fillText(replay.t.replayHint, {{"limit", limit}})
                  : fillText(replay.t.replayHintNamed, {{"file", escapeHtml(replay.named)}, {"limit", limit}}));
  if (!replay.required) content += " " + escapeHtml(replay.t.passwordOnlyHint);
  content += "</p>\n";
  if (!error.empty()) content += errorParagraph(error);
  content += "<button type=\"submit\">" + escapeHtml(t.enterButton) + "</button>\n</form>\n";
  return content;
}

std::string alreadyHtml(const Texts& t, const RankingEntry& e, int64_t place) {
  // The filled text goes into the page as it is, so the player's name is escaped before it is put
  // in; the date and the place are made here and need none.
  return "<h1>" + escapeHtml(t.alreadyHeading) + "</h1>\n<p class=\"notice\">" +
         fillText(t.alreadyText, {{"name", escapeHtml(e.name)},
                                  {"date", formatDate(e.enteredAt)},
                                  {"place", std::to_string(place)}}) +
         "</p>\n<section class=\"card\">\n" + recordList(t, recordOf(e), e.name) +
         "</section>\n<p><a class=\"button\" href=\"" +
         tableLink(listOf(e), (place - 1) / TABLE_ROWS_PER_PAGE + 1) + "#entry-" + std::to_string(e.id) +
         "\">" + escapeHtml(t.seeInTable) + "</a></p>\n";
}

}  // namespace site_parts
using namespace site_parts;

// Without a password this asks for one; with a bad one it says why and asks again; with a good one
// it shows either the existing entry or the form to enter it. Nothing is stored on this path, so
// it may be loaded again at will.
SiteResponse Site::entryForm(const Context& c) const {
  const Texts& t = c.t;
  std::string text;
  if (!passwordFromQuery(c.request, text)) {
    std::string content = "<h1>" + escapeHtml(t.enterHeading) + "</h1>\n" + passwordPrompt(t, "");
    SiteResponse r = html(200, htmlPage(t, t.enterHeading, c.request.target, content));
    noStore(r);
    return r;
  }
  CheckedPassword password;
  PasswordVerdict verdict = checkPassword(text, password);
  if (verdict != PasswordVerdict::OK) {
    std::string content = "<h1>" + escapeHtml(t.enterHeading) + "</h1>\n" +
                          errorParagraph(passwordMessage(t, c.language, verdict, password.record)) + "<p>" +
                          escapeHtml(t.passwordYouSent) + " <code class=\"sent\">" +
                          escapeHtml(shortened(text)) + "</code></p>\n" +
                          passwordPrompt(t, shortened(text));
    // The way back for the language switch is the bare entry path, so switching shows an empty
    // prompt instead of the refused password.
    SiteResponse r = html(400, htmlPage(t, t.enterHeading, ENTRY_PATH, content));
    noStore(r);
    return r;
  }
  bool found = false;
  RankingEntry existing;
  int64_t place = 0;
  // The place is asked for only when an entry was found, and a failure of either query ends in the
  // 503 page. Without that the form could be offered for a password that is already in.
  if (store_.findEntry(password.canonical, found, existing) != 0 ||
      (found && store_.placeOf(existing, place) != 0))
    return errorPage(c.request, 503);
  const std::string named = param(c.request, "replay");
  std::string content = found ? alreadyHtml(t, existing, place)
                              : entryFormHtml(t, password, makeFormToken(key_, c.session, c.request.now), "", "",
                                              {proofTextsFor(c.language), options_.maxReplayBytes,
                                               !options_.passwordEntries, shortened(named)});
  // An existing entry is a plain 200 here, since looking it up is no error; submitEntry() answers
  // 409 for the same page.
  SiteResponse r = html(200, htmlPage(t, t.enterHeading, c.request.target, content));
  noStore(r);
  return r;
}

// Checks the password, the form token and the name in that order, so each refusal can show the
// form with what was good so far. A replay then goes to submitProof(); without one the entry is
// stored at once if password-only entries are allowed.
SiteResponse Site::submitEntry(const Context& c) const {
  const Texts& t = c.t;
  std::string text = param(c.request, "password");
  CheckedPassword password;
  // Decoded again from the posted text: the hidden field comes back from the browser and may hold
  // anything.
  PasswordVerdict verdict = checkPassword(text, password);
  auto page = [&](int status, const std::string& content) {
    SiteResponse r = html(status, htmlPage(t, t.enterHeading, ENTRY_PATH, content));
    noStore(r);
    return r;
  };
  if (verdict != PasswordVerdict::OK) {
    return page(400, "<h1>" + escapeHtml(t.enterHeading) + "</h1>\n" +
                         errorParagraph(passwordMessage(t, c.language, verdict, password.record)) + "<p>" +
                         escapeHtml(t.passwordYouSent) + " <code class=\"sent\">" +
                         escapeHtml(shortened(text)) + "</code></p>\n" + passwordPrompt(t, shortened(text)));
  }
  std::string sentName = param(c.request, "name");
  // Every form shown again gets a token made now, so a player who needed long to correct the name
  // does not send an old one.
  std::string freshToken = makeFormToken(key_, c.session, c.request.now);
  const ProofTexts& pt = proofTextsFor(c.language);
  const ReplayField field{pt, options_.maxReplayBytes, !options_.passwordEntries, ""};
  // A session made during this request cannot have issued the token, so the form is refused
  // without looking at it. The typed name is kept, and sending the new form once more is enough.
  if (c.freshSession || !checkFormToken(key_, c.session, param(c.request, "token"), c.request.now)) {
    return page(403, entryFormHtml(t, password, freshToken, shortened(sentName), t.formExpired, field));
  }
  std::string name;
  // The store gets the name as checkName() leaves it in `name`; a refused form shows the text as
  // it was sent, shortened.
  NameVerdict nameVerdict = checkName(sentName, name);
  if (nameVerdict != NameVerdict::OK) {
    // Text that is not UTF-8 is not shown back; the player types the name again.
    std::string shown = nameVerdict == NameVerdict::NOT_UTF8 ? "" : shortened(sentName);
    return page(400, entryFormHtml(t, password, freshToken, shown, nameMessage(t, nameVerdict), field));
  }
  // A browser sends an empty file field when no file was chosen.
  const auto replay = c.request.files.find("replay");
  // Only a field with neither name nor content counts as no file. A chosen file that is empty
  // still goes to submitProof() as a replay.
  if (replay != c.request.files.end() && !(replay->second.filename.empty() && replay->second.content.empty()))
    return submitProof(c, password, name, replay->second);
  if (!options_.passwordEntries)
    return page(400, entryFormHtml(t, password, freshToken, shortened(sentName), pt.replayNeeded, field));

  // The record comes entirely from the decoded password; the form adds the name and the server the
  // time. proven keeps its default of false, which puts the entry in the password list.
  RankingEntry entry;
  entry.password = password.canonical;
  entry.startDigit = password.record.startDigit;
  entry.name = name;
  entry.score = password.record.score;
  entry.level = password.record.level;
  entry.hidden = password.record.hidden;
  entry.character = password.record.character;
  entry.enteredAt = c.request.now;
  bool added = false;
  RankingEntry existing;
  int64_t place = 0;
  // Whether the password is new is decided by the store here, not by the lookup entryForm() made
  // earlier. If two players send it at once, one gets the 201 page and the other the 409 page with
  // the entry that won.
  if (store_.addEntry(entry, added, existing) != 0) return errorPage(c.request, 503);
  const RankingEntry& shown = added ? entry : existing;
  // The entry is stored; only the place shown with it depends on this second query.
  if (store_.placeOf(shown, place) != 0) place = 0;
  if (!added) return page(409, alreadyHtml(t, existing, place));
  std::string content = "<h1>" + escapeHtml(t.storedHeading) + "</h1>\n";
  // Place 0 stands for a failed query: the sentence about the place is left out, and the link
  // below falls back to page 1.
  if (place > 0)
    content += "<p class=\"notice\">" + fillText(t.storedText, {{"place", std::to_string(place)}}) + "</p>\n";
  content += "<section class=\"card\">\n" + recordList(t, password.record, name) + "</section>\n";
  content += "<p><a class=\"button\" href=\"" +
             tableLink(listOf(entry), place > 0 ? (place - 1) / TABLE_ROWS_PER_PAGE + 1 : 1) + "#entry-" +
             std::to_string(entry.id) + "\">" + escapeHtml(t.seeInTable) + "</a></p>\n";
  return page(201, content);
}

// Shows one page of a list, with its filters and navigation kept entirely in the address. That is
// what lets handle() keep a copy per target and language, so nothing from the session may be used
// here.
SiteResponse Site::table(const Context& c) const {
  const Texts& t = c.t;
  RankingFilter filter = filterFrom(c.request);
  int64_t page = numberParam(c.request, "page", 1, 1, PAGE_MAX);
  RankingPage rows;
  // Pages count from 1 and offsets from 0: at 50 rows a page, page 3 would start at offset 100.
  if (store_.listEntries(filter, (page - 1) * TABLE_ROWS_PER_PAGE, TABLE_ROWS_PER_PAGE, rows) != 0)
    return errorPage(c.request, 503);

  const ProofTexts& pt = proofTextsFor(c.language);
  std::string content = "<h1>" + escapeHtml(t.tableHeading) + "</h1>\n";
  // The two lists, the proven one first.
  content += "<nav class=\"lists\">";
  for (EntryList list : {EntryList::PROVEN, EntryList::PASSWORD}) {
    // A copy with just the list changed, so character and mode survive the switch; the page goes
    // back to 1 because the other list has its own length.
    RankingFilter other = filter;
    other.list = list;
    const char* label = list == EntryList::PROVEN ? pt.provenList : pt.passwordList;
    content += list == filter.list ? "<strong aria-current=\"page\">" + escapeHtml(label) + "</strong> "
                                   : "<a href=\"" + tableLink(other, 1) + "\">" + escapeHtml(label) + "</a> ";
  }
  content += "</nav>\n";
  if (filter.list == EntryList::PASSWORD) content += "<p class=\"note\">" + escapeHtml(pt.passwordListNote) + "</p>\n";
  content += "<form class=\"filters\" method=\"get\" action=\"" + std::string(TABLE_PATH) + "\">\n";
  // Submitting a GET form replaces the whole query, so the password list has to be carried along
  // or the filters would lead to the proven one.
  if (filter.list == EntryList::PASSWORD) content += "<input type=\"hidden\" name=\"list\" value=\"password\">\n";
  content += "<label>" + escapeHtml(t.filterCharacter) + " <select name=\"character\">\n<option value=\"\">" +
             escapeHtml(t.filterAll) + "</option>\n";
  for (int code = FIRST_CHARACTER; code < FIRST_CHARACTER + CHARACTER_COUNT; ++code) {
    content += "<option value=\"" + std::to_string(code) + "\"" +
               (filter.character == code ? " selected" : "") + ">" +
               escapeHtml(characterName(static_cast<uint8_t>(code))) + "</option>\n";
  }
  content += "</select></label>\n<label>" + escapeHtml(t.filterMode) + " <select name=\"mode\">\n";
  content += "<option value=\"\">" + escapeHtml(t.filterAll) + "</option>\n";
  content += std::string("<option value=\"normal\"") + (filter.mode == ModeFilter::NORMAL ? " selected" : "") +
             ">" + escapeHtml(t.filterNormal) + "</option>\n";
  content += std::string("<option value=\"hidden\"") + (filter.mode == ModeFilter::HIDDEN ? " selected" : "") +
             ">" + escapeHtml(t.filterHidden) + "</option>\n";
  content += "</select></label>\n<button type=\"submit\">" + escapeHtml(t.filterButton) + "</button>\n</form>\n";

  int64_t first = (page - 1) * TABLE_ROWS_PER_PAGE + 1;
  // The total counts the rows that match, not those on this page. A page past the end thus has a
  // total but no rows: it shows the column headings and the navigation, without the "first to
  // last" line, whose last would be smaller than its first.
  if (rows.total == 0) {
    content += "<p class=\"empty\">" + escapeHtml(t.noRows) + "</p>\n";
  } else {
    int64_t last = first + static_cast<int64_t>(rows.rows.size()) - 1;
    if (!rows.rows.empty()) {
      content += "<p class=\"count\">" +
                 fillText(t.rowsShown, {{"first", std::to_string(first)},
                                        {"last", std::to_string(last)},
                                        {"total", std::to_string(rows.total)}}) +
                 "</p>\n";
    }
    content += std::string("<div class=\"table-wrap\">\n<table class=\"ranking") +
               (filter.list == EntryList::PROVEN ? " proven" : "") + "\">\n<thead><tr>";
    for (const char* heading : {t.columnPlace, t.columnName, t.columnCharacter, t.columnLevel,
                                t.columnScore, t.columnEntered})
      content += "<th scope=\"col\">" + escapeHtml(heading) + "</th>";
    // The same condition guards the cell in each row below; the two must change together or the
    // columns shift.
    if (filter.list != EntryList::PASSWORD) content += "<th scope=\"col\">" + escapeHtml(pt.columnReplay) + "</th>";
    content += "</tr></thead>\n<tbody>\n";
    // Places are counted from the page's offset, so with a filter set they are places within the
    // filtered list.
    int64_t place = first;
    for (const RankingEntry& e : rows.rows) {
      // The id is the target of the "#entry-" links that the entry pages make.
      content += "<tr id=\"entry-" + std::to_string(e.id) + "\"><td class=\"place\">" +
                 std::to_string(place++) + "</td><td class=\"name\">" + escapeHtml(e.name) +
                 "</td><td class=\"chara\" lang=\"ja\">" + escapeHtml(characterName(e.character)) +
                 "</td><td class=\"level\">" + escapeHtml(levelText(e.level)) +
                 "</td><td class=\"score\">" + displayedScore(e.score) + "</td><td class=\"date\">" +
                 formatDate(e.enteredAt) + "</td>";
      if (filter.list != EntryList::PASSWORD) {
        content += "<td class=\"replay\">";
        // Watched in the game's page where the site serves it, and always to be downloaded.
        if (e.proven && !options_.playFolder.empty())
          content += "<a class=\"watch\" href=\"" + watchLink(e.id) + "\">" + escapeHtml(pt.watchReplay) + "</a> ";
        // In the combined list an entry without a replay gets an empty cell, which keeps its row
        // as wide as the others.
        if (e.proven) content += "<a href=\"" + replayLink(e.id) + "\" download>.zrp</a>";
        content += "</td>";
      }
      content += "</tr>\n";
    }
    content += "</tbody>\n</table>\n</div>\n";
  }
  // Division rounded up: at 50 rows a page, 101 rows give 150 / 50 = 3 pages. An empty list still
  // counts as one page.
  int64_t pages = std::max<int64_t>(1, (rows.total + TABLE_ROWS_PER_PAGE - 1) / TABLE_ROWS_PER_PAGE);
  if (pages > 1 || page > 1) {
    content += "<nav class=\"pages\">";
    // From a page far past the end, the link goes to the last real page: on page 900 of 3 it leads
    // to 3, not to 899.
    if (page > 1)
      content += "<a rel=\"prev\" href=\"" + tableLink(filter, std::min(page - 1, pages)) + "\">" +
                 escapeHtml(t.previous) + "</a> ";
    content += "<span>" + std::to_string(page) + " / " + std::to_string(pages) + "</span>";
    if (page < pages)
      content += " <a rel=\"next\" href=\"" + tableLink(filter, page + 1) + "\">" + escapeHtml(t.next) + "</a>";
    content += "</nav>\n";
  }
  SiteResponse r = html(200, htmlPage(t, t.tableHeading, c.request.target, content));
  // The browser may keep the page but must ask again before showing it, since an entry can change
  // the ranking at any moment.
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

// The same list as table(), for programs: it takes the same filter parameters and adds the number
// of rows per page. Values that do not apply, such as an open character filter or the replay of an
// unproven entry, are written as null, so every key is present in each row.
SiteResponse Site::tableJson(const Context& c) const {
  RankingFilter filter = filterFrom(c.request);
  // The lower bound of 1 also keeps the page count below from dividing by zero.
  int64_t perPage = numberParam(c.request, "per_page", TABLE_ROWS_PER_PAGE, 1, JSON_ROWS_MAX);
  int64_t page = numberParam(c.request, "page", 1, 1, PAGE_MAX);
  RankingPage rows;
  // A program gets its error as JSON instead of the HTML error page; handle() does not keep it, as
  // its status is not 200.
  if (store_.listEntries(filter, (page - 1) * perPage, static_cast<int>(perPage), rows) != 0) {
    SiteResponse r;
    r.status = 503;
    r.contentType = "application/json";
    r.body = "{\"error\":\"database unavailable\"}\n";
    return r;
  }
  SiteResponse r;
  // The writer appends straight to the body, so nothing else may touch r.body until the outer
  // object is closed.
  JsonWriter out(r.body);
  out.beginObject();
  out.key("total").value(rows.total);
  out.key("page").value(page);
  // Rounded up as in table(), but an empty list gives 0 pages here.
  out.key("pages").value((rows.total + perPage - 1) / perPage);
  out.key("per_page").value(perPage);
  out.key("filter").beginObject();
  out.key("character");
  if (filter.character)
    out.value(filter.character);
  else
    out.null();
  out.key("mode").value(filter.mode == ModeFilter::ALL      ? "all"
                        : filter.mode == ModeFilter::NORMAL ? "normal"
                                                            : "hidden");
  out.key("list").value(filter.list == EntryList::PROVEN     ? "proven"
                        : filter.list == EntryList::PASSWORD ? "password"
                                                             : "all");
  out.endObject();
  out.key("rows").beginArray();
  int64_t place = (page - 1) * perPage + 1;
  for (const RankingEntry& e : rows.rows) {
    out.beginObject();
    out.key("place").value(place++);
    out.key("id").value(e.id);
    out.key("name").value(e.name);
    out.key("character").value(int{e.character});
    out.key("character_name").value(characterName(e.character));
    // The sign is taken off because the hidden flag follows as a field of its own: a stored -12
    // becomes level 12 with hidden true.
    out.key("level").value(e.level < 0 ? -int32_t{e.level} : int32_t{e.level});
    out.key("hidden").value(e.hidden);
    // Ten times the stored units, as displayedScore() does for the pages, so both show the same
    // number.
    out.key("score").value(uint64_t{e.score} * 10);
    out.key("record").value(recordText(e.score, e.level, e.character));
    out.key("entered").value(formatDate(e.enteredAt));
    out.key("entered_at").value(e.enteredAt);
    out.key("proven").value(e.proven);
    out.key("replay");
    if (e.proven)
      out.value(replayLink(e.id));
    else
      out.null();
    out.endObject();
  }
  out.endArray();
  out.endObject();
  r.body += '\n';
  r.contentType = "application/json";
  r.headers.emplace_back("Cache-Control", "no-cache");
  // Lets scripts on any other site read the answer, which holds nothing that depends on the
  // visitor.
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  return r;
}

// Remembers the language in a cookie and sends the browser back to where it was. An unknown code
// is a 400 and sets nothing.
SiteResponse Site::switchLanguage(const Context& c) const {
  Language language;
  if (!languageFromCode(param(c.request, "set"), language)) return errorPage(c.request, 400);
  std::string back = param(c.request, "back");
  // The way back comes from the address and could name anything; whatever is not a path of this
  // site becomes the home page.
  if (!isLocalPath(back)) back = "/";
  SiteResponse r;
  r.status = 303;
  r.contentType = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", back);
  // The cookie holds the code from the site's own table, not the text that was sent. It lasts 365
  // days of 86400 seconds. With SameSite=Lax it also comes along when a visitor follows a link
  // from elsewhere, so the page opens in the chosen language.
  std::string cookie = std::string(LANGUAGE_COOKIE) + "=" + textsFor(language).code +
                       "; Path=/; Max-Age=31536000; SameSite=Lax";
  if (options_.secureCookies) cookie += "; Secure";
  r.headers.emplace_back("Set-Cookie", cookie);
  noStore(r);
  return r;
}

// handle() has already made sure that the path is one of the two kinds. A 404 from either is
// replaced by the site's own page in the visitor's language, and every other answer passes through
// with the headers it brings, its own policy included.
SiteResponse Site::game(const Context& c) const {
  SiteResponse r = isPlayRequest(c.request.path) ? playFile(c.request, options_.playFolder)
                                                 : watchPage(c.request, options_.playFolder);
  return r.status == 404 ? errorPage(c.request, 404) : r;
}

SiteResponse Site::staticFile(const Context& c) const {
  SiteResponse r;
  if (c.request.path == "/site.css") {
    r.contentType = "text/css; charset=utf-8";
    r.body = SITE_STYLE;
  } else {
    // Both icon paths are answered with the same image. When the resource is not there, the 404
    // page is returned instead, which handle() does not keep.
    std::span<const uint8_t> icon = platform::findResource("101");
    if (!icon.data()) return errorPage(c.request, 404);
    r.contentType = "image/png";
    r.body.assign(reinterpret_cast<const char*>(icon.data()), icon.size());
  }
  // Browsers may use their copy for a day (86400 seconds) without asking, so a changed style or
  // icon can take that long to reach everyone.
  r.headers.emplace_back("Cache-Control", "public, max-age=86400");
  return r;
}

}  // namespace zev::rankd
