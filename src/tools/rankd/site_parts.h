#pragma once
// Pieces of the site's pages that site.cpp and proof_pages.cpp share.

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/rankd/proof_texts.h"
#include "tools/rankd/site.h"

namespace zev::rankd {

struct Site::Context {
  const SiteRequest& request;
  Language language;
  const Texts& t;
  std::string session;  // the browser's, or a fresh one that the response hands out
  bool freshSession;
};

}  // namespace zev::rankd

namespace zev::rankd::site_parts {

std::string param(const SiteRequest& r, const std::string& name);
std::string displayedScore(uint32_t score);
std::string shortened(std::string_view text);
SiteResponse html(int status, std::string body);
void noStore(SiteResponse& r);
std::string errorParagraph(std::string_view message);
std::string recordList(const Texts& t, const DecodedPassword& d, std::string_view name);
DecodedPassword recordOf(const RankingEntry& e);
std::string tableLink(const RankingFilter& filter, int64_t page);
std::string replayLink(int64_t entryId);
// The list of the table an entry is in.
RankingFilter listOf(const RankingEntry& e);

// What the entry form says about the replay it asks for.
struct ReplayField {
  const ProofTexts& t;
  uint64_t maxBytes;
  bool required;           // the site takes no password alone
  std::string_view named;  // the file zevrank found, or ""
};

std::string entryFormHtml(const Texts& t, const CheckedPassword& p, std::string_view token, std::string_view name,
                          std::string_view error, const ReplayField& replay);
// The page of a password that is in the ranking already.
std::string alreadyHtml(const Texts& t, const RankingEntry& e, int64_t place);

}  // namespace zev::rankd::site_parts
