/*
 * Builds page text by appending to strings. The frame escapes the title and the site's own texts
 * but inserts the content as it stands, so whoever builds the content must escape it first. No
 * state is kept between calls.
 */
#include "tools/rankd/html.h"

#include <cstdio>
#include <ctime>

namespace zev::rankd {

// One pass over the input, so the & of a reference just written is not escaped again.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static const char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // A plain char may be negative for bytes from 0x80 up, and shifting it would give a negative
    // index into DIGITS. As unsigned, the byte 0xE3 becomes %E3.
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
        u == '_' || u == '.' || u == '~') {
      out += c;
    } else {
      out += '%';
      out += DIGITS[u >> 4];
      out += DIGITS[u & 15];
    }
  }
  return out;
}

// Scanning goes on after the closing brace in the pattern, never inside an inserted value, so a
// value that contains "{name}" is left alone.
std::string fillText(std::string_view pattern,
                     std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out;
  size_t at = 0;
  while (at < pattern.size()) {
    size_t open = pattern.find('{', at);
    if (open == std::string_view::npos) break;
    size_t close = pattern.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(at, open - at));
    std::string_view key = pattern.substr(open + 1, close - open - 1);
    bool known = false;
    for (const auto& [name, value] : values) {
      if (name == key) {
        out += value;
        known = true;
        break;
      }
    }
    // An unknown name stays in the text with its braces.
    if (!known) out.append(pattern.substr(open, close - open + 1));
    at = close + 1;
  }
  // The tail after the last placeholder, or from the point where a brace without its partner ended
  // the loop.
  out.append(pattern.substr(at));
  return out;
}

std::string htmlPage(const Texts& t, std::string_view title, std::string_view here,
                     std::string_view content) {
  // After encoding, only unreserved characters and % remain, so the value needs no HTML escaping
  // in the link, and its own & cannot end the parameter: "/?a=1&b=2" becomes
  // "%2F%3Fa%3D1%26b%3D2".
  std::string back = percentEncode(here);
  std::string page;
  page.reserve(content.size() + 2048);
  page += "<!DOCTYPE html>\n<html lang=\"";
  page += t.code;
  page +=
      "\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page += escapeHtml(title);
  // A page titled with the site's name shows it once, without the suffix.
  if (title != t.siteTitle) {
    page += " — ";
    page += escapeHtml(t.siteTitle);
  }
  page +=
      "</title>\n<link rel=\"stylesheet\" href=\"/site.css\">\n"
      "<link rel=\"icon\" type=\"image/png\" href=\"/icon.png\">\n</head>\n<body>\n"
      "<header class=\"site\">\n<a class=\"brand\" href=\"/\"><img src=\"/icon.png\" alt=\"\" "
      "width=\"32\" height=\"32\"><span>";
  page += escapeHtml(t.siteTitle);
  page += "</span></a>\n<nav>\n<a href=\"/\">";
  page += escapeHtml(t.navHome);
  page += "</a>\n<a href=\"/hiscore.shtml\">";
  page += escapeHtml(t.navTable);
  page += "</a>\n<a href=\"/hiscore_enter.shtml\">";
  page += escapeHtml(t.navEnter);
  page += "</a>\n</nav>\n<p class=\"language\" aria-label=\"";
  page += escapeHtml(t.switchLabel);
  page += "\">";
  for (const char* code : {"ja", "en"}) {
    // The current language is plain emphasized text; the other is a link.
    bool current = std::string_view(t.code) == code;
    std::string label = std::string_view(code) == "ja" ? "日本語" : "English";
    if (current) {
      page += "<strong lang=\"" + std::string(code) + "\">" + label + "</strong>";
    } else {
      page += "<a lang=\"" + std::string(code) + "\" hreflang=\"" + code + "\" href=\"/language?set=" +
              code + "&amp;back=" + back + "\">" + label + "</a>";
    }
    if (std::string_view(code) == "ja") page += " | ";
  }
  page += "</p>\n</header>\n<main>\n";
  page += content;
  page += "</main>\n<footer class=\"site\"><p>";
  page += escapeHtml(t.footer);
  page += "</p></footer>\n</body>\n</html>\n";
  return page;
}

std::string formatDate(int64_t unixSeconds) {
  std::time_t time = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  // gmtime_r returns null when the year does not fit into tm_year.
  if (!gmtime_r(&time, &utc)) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return text;
}

}  // namespace zev::rankd
