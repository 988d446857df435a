#pragma once
// Building the site's HTML: escaping, links and the frame every page shares.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "tools/rankd/texts.h"

namespace zev::rankd {

// Text for an element or a quoted attribute: & < > " ' become character references.
std::string escapeHtml(std::string_view text);

// Every byte but the unreserved ones as %XX, for a value inside a link's query.
std::string percentEncode(std::string_view text);

// The template with each {name} replaced by its value in one pass; values are inserted as
// they are, so the caller escapes what needs it.
std::string fillText(std::string_view pattern,
                     std::initializer_list<std::pair<std::string_view, std::string>> values);

// A whole page: head, the site's header with navigation and the language switch (which comes
// back to `here`, a path with its query), the content and the footer.
std::string htmlPage(const Texts& t, std::string_view title, std::string_view here,
                     std::string_view content);

// A date of the entry table, YYYY-MM-DD in UTC.
std::string formatDate(int64_t unixSeconds);

}  // namespace zev::rankd
