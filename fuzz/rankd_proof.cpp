// The entry form with a replay file of arbitrary bytes, against a real SQLite file: whatever the
// file holds, the answer is one of the form's statuses, and a proof that was queued has a page
// (and its JSON) to follow it by.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/rankd_site.h"
#include "game/ranking_password.h"

namespace {

using namespace zev::rankd;

SiteResponse get(Site& site, const std::string& target) {
  SiteRequest r;
  r.method = "GET";
  r.path = target.substr(0, target.find('?'));
  r.target = target;
  r.now = 1'700'000'000;
  return site.handle(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zev::fuzz::RankdSite fixture;
  static uint32_t entries = 0;
  // A password of its own for every input, so that none is refused only for the one before.
  const std::string password = zev::makePassword(10'000 + ++entries, 4, 206, 2);
  SiteResponse form = get(*fixture.site, std::string(ENTRY_PATH) + "?" + password);
  const size_t token = form.body.find("name=\"token\" value=\"");
  if (form.status != 200 || token == std::string::npos) std::abort();

  SiteRequest sent;
  sent.method = "POST";
  sent.path = ENTRY_PATH;
  sent.target = ENTRY_PATH;
  sent.now = 1'700'000'005;
  for (const auto& [header, value] : form.headers)
    if (header == "Set-Cookie") sent.cookies = value.substr(0, value.find(';'));
  const size_t start = token + 20;
  sent.params.emplace("token", form.body.substr(start, form.body.find('"', start) - start));
  sent.params.emplace("password", password);
  sent.params.emplace("name", "fuzz");
  sent.files.emplace("replay", UploadedFile{"game.zrp", std::string(reinterpret_cast<const char*>(data), size)});
  SiteResponse answer = fixture.site->handle(sent);
  if (answer.status != 303 && answer.status != 400 && answer.status != 409 && answer.status != 413) std::abort();
  if (answer.status != 303) return 0;
  std::string location;
  for (const auto& [header, value] : answer.headers)
    if (header == "Location") location = value;
  if (location.rfind(PROOF_PATH, 0) != 0) std::abort();
  if (get(*fixture.site, location).status != 200 || get(*fixture.site, location + ".json").status != 200) std::abort();
  return 0;
}
