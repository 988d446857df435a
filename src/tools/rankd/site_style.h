#pragma once
// The site's one style sheet, served as /site.css.

#include <string_view>

namespace zev::rankd {

extern const std::string_view SITE_STYLE;

}  // namespace zev::rankd
