// The web ranking's entry form on arbitrary input: a password, a newline, then a name. The
// password's page is asked for as zevrank links it (the whole query) or as the site's own form
// sends it (?password=), and the form it gives is sent back with the name, against a real
// SQLite file. Whatever comes in, the answer is one of the form's statuses, and a name shown
// back is escaped.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/rankd_site.h"

namespace {

using namespace zev::rankd;

std::string unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::pair<std::string_view, char> references[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    bool replaced = false;
    for (const auto& [reference, c] : references) {
      if (text.substr(i, reference.size()) == reference) {
        out += c;
        i += reference.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// Every name the page shows sits in its own element; none may hold markup characters raw.
void checkShownNames(const std::string& body) {
  const std::string open = "<dd class=\"name\">";
  for (size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + 1)) {
    size_t start = at + open.size();
    size_t end = body.find("</dd>", start);
    if (end == std::string::npos) std::abort();
    std::string_view shown(body.data() + start, end - start);
    if (shown.find_first_of("<>\"'") != std::string_view::npos) std::abort();
    if (unescaped(shown).find_first_of("\n\r") != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The password alone, the way a site that still takes one keeps it.
  static zev::fuzz::RankdSite fixture([] {
    SiteOptions options;
    options.passwordEntries = true;
    return options;
  }());
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string password(input.substr(0, newline));
  std::string name(newline == std::string_view::npos ? "" : input.substr(newline + 1));

  SiteRequest page;
  page.method = "GET";
  page.path = ENTRY_PATH;
  page.target = std::string(ENTRY_PATH) + "?" + password;
  page.now = 1'700'000'000;
  if (size % 2)
    page.params.emplace(password, "");
  else
    page.params.emplace("password", password);
  SiteResponse shown = fixture.site->handle(page);
  if (shown.status != 200 && shown.status != 400) std::abort();
  checkShownNames(shown.body);
  size_t token = shown.body.find("name=\"token\" value=\"");
  if (token == std::string::npos) return 0;
  if (shown.status != 200) std::abort();  // only a password that decodes gets a form

  SiteRequest sent;
  sent.method = "POST";
  sent.path = ENTRY_PATH;
  sent.target = ENTRY_PATH;
  sent.now = page.now + 5;
  for (const auto& [header, value] : shown.headers) {
    if (header == "Set-Cookie") sent.cookies = value.substr(0, value.find(';'));
  }
  size_t start = token + 20;
  sent.params.emplace("token", shown.body.substr(start, shown.body.find('"', start) - start));
  sent.params.emplace("password", password);
  sent.params.emplace("name", name);
  SiteResponse answer = fixture.site->handle(sent);
  if (answer.status != 201 && answer.status != 400 && answer.status != 409) std::abort();
  checkShownNames(answer.body);
  return 0;
}
