// The server's reading and writing without a server: heads, forms, the JSON writer, the kept
// pages.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/rankd/http_request.h"
#include "tools/rankd/json_writer.h"
#include "tools/rankd/page_cache.h"

namespace zev::rankd {
namespace {

// Feeds bytes straight to the parts of the server that read requests and write answers, with no
// socket between. A request is covered in the order it is read: the scanner finds where the head
// ends, parseHead splits it, bodyLength decides how much body may follow, and the form parsers
// take that body apart. The JSON writer, the page cache and the gzip choice cover the answer.
// Where a reading function returns an int, 0 means accepted and another value is the HTTP status
// to refuse with.
TEST(HttpParts, AHeadIsFoundHoweverItArrives) {
  // The start of a second request follows the blank line, as when a client sends several at once;
  // the end found must leave it untouched.
  const std::string head = "GET /a?b=1 HTTP/1.1\r\nHost: x\r\nCookie: lang=en\r\n\r\nGET /next";
  const size_t end = head.find("GET /next");
  http::HeadLimits limits;
  // Whole, and one byte at a time: the same end, found once.
  http::HeadScanner whole;
  size_t found = 0;
  EXPECT_EQ(whole.scan(head, limits, found), 0);
  EXPECT_EQ(found, end);
  http::HeadScanner bytewise;
  size_t at = 0;
  // The scanner is given the whole buffer so far each time, not just the new byte. A return of 0
  // with the end still 0 means the head is not complete yet.
  for (size_t n = 1; n <= head.size() && at == 0; ++n) ASSERT_EQ(bytewise.scan(head.substr(0, n), limits, at), 0);
  EXPECT_EQ(at, end);
  http::RequestHead parsed;
  ASSERT_EQ(http::parseHead(head.substr(0, end), limits, parsed), 0);
  EXPECT_EQ(parsed.method, "GET");
  EXPECT_EQ(parsed.target, "/a?b=1");
  // Field names are matched without regard to case: the head says "Cookie".
  EXPECT_EQ(parsed.value("cookie"), "lang=en");
  // HTTP/1.1 keeps the connection open unless told otherwise, and this head has no Connection
  // field.
  EXPECT_TRUE(parsed.keepAlive());
  // Bare line feeds end lines too.
  http::HeadScanner bare;
  EXPECT_EQ(bare.scan("GET / HTTP/1.0\nHost: x\n\n", limits, found), 0);
  // 15 bytes of request line, 8 of Host and 1 for the empty line.
  EXPECT_EQ(found, 24u);
  // Past the limits before the head is whole.
  http::HeadLimits small{16, 32, 4};
  http::HeadScanner longLine;
  // 45 characters with no line end yet are already past 16, so the refusal need not wait for the
  // rest.
  EXPECT_EQ(longLine.scan("GET /" + std::string(40, 'a'), small, found), 414);
  http::HeadScanner longFields;
  // Here the request line, 14 characters, fits in 16; the 43 after it do not fit in 32.
  EXPECT_EQ(longFields.scan("GET / HTTP/1.1\r\nX: " + std::string(40, 'a'), small, found), 431);
}

TEST(HttpParts, BodyLengthsAreCheckedBeforeTheBody) {
  // Repeated lengths pass when they agree; when they differ the request is refused, since two
  // readers could place the end of the body differently. Transfer-Encoding gets 411 even beside a
  // usable length.
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    int status;
    // The row past 64 bits is ten times 2^64: arithmetic that wrapped round would make it exactly
    // 0 and let it through as an empty body.
    uint64_t length;
  } cases[] = {
      {{}, 0, 0},
      {{{"Content-Length", "12"}}, 0, 12},
      {{{"content-length", "0012"}}, 0, 12},
      {{{"Content-Length", "12, 12"}}, 0, 12},  // merged by a proxy
      {{{"Content-Length", "12"}, {"Content-Length", "12"}}, 0, 12},
      {{{"Content-Length", "12"}, {"Content-Length", "13"}}, 400, 0},
      {{{"Content-Length", "-5"}}, 400, 0},
      {{{"Content-Length", "+5"}}, 400, 0},
      {{{"Content-Length", ""}}, 400, 0},
      {{{"Content-Length", "5 5"}}, 400, 0},
      {{{"Content-Length", "0x10"}}, 400, 0},
      {{{"Content-Length", "101"}}, 413, 0},
      {{{"Content-Length", "184467440737095516160"}}, 413, 0},  // past 64 bits
      {{{"Transfer-Encoding", "chunked"}}, 411, 0},
      {{{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, 411, 0},
  };
  for (const Case& c : cases) {
    http::RequestHead head;
    for (const auto& [name, value] : c.fields) head.headers.push_back({name, value});
    // Starts at a value no row expects, so the row without fields shows that a length of 0 is
    // really written.
    uint64_t length = 99;
    // The limit is 100 bytes, which the row with 101 just passes.
    EXPECT_EQ(http::bodyLength(head, 100, length), c.status) << (c.fields.empty() ? "" : c.fields[0].second);
    if (c.status == 0) {
      EXPECT_EQ(length, c.length);
    }
  }
}

TEST(HttpParts, HeadsThatAreNotHttpAreRefused) {
  struct Case {
    // A std::string, so that one row can carry a zero byte; its length of 26 is given by hand
    // because a plain literal would end at that byte.
    std::string head;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 0},
      {"GET  / HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1 x\r\n\r\n", 400},
      {"GET http://x/ HTTP/1.1\r\n\r\n", 400},
      {"G@T / HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/3.0\r\n\r\n", 505},
      {"GET / FTP/1.0\r\n\r\n", 400},
      {"GET /a\x01 HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nSpace before : colon\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n", 400},
      {std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), 400},
      {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", 431},
  };
  // At most four fields: the last row has five short ones and gets 431 for their number, not their
  // size.
  http::HeadLimits limits{64, 256, 4};
  for (const Case& c : cases) {
    http::RequestHead head;
    EXPECT_EQ(http::parseHead(c.head, limits, head), c.status) << c.head;
  }
}

TEST(HttpParts, FormsAndQueriesDecode) {
  std::multimap<std::string, std::string> q;
  http::parseQuery("a=1&b=x+y%21&flag&=empty&a=2&bad=%zz%4", q);
  // Equal keys in a multimap keep the order they were added in, so this also checks that a=1 comes
  // before a=2. A pair without a name is dropped, and broken escapes stay as written.
  EXPECT_EQ(q, (std::multimap<std::string, std::string>{{"a", "1"}, {"a", "2"}, {"b", "x y!"}, {"flag", ""},
                                                        {"bad", "%zz%4"}}));
  // With false the plus sign stays a plus, as in a path; in the query above it became a space.
  EXPECT_EQ(http::percentDecode("/no/such%0Apage+", false), "/no/such\npage+");

  // The replay's bytes hold a line "--X", the beginning of the boundary but not all of it, which
  // must stay part of the content.
  const std::string body =
      "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nAAAA-BBBB\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"replay\"; filename=\"a \\\"b\\\".zrp\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n\x01\r\n--X\r\n\x02\r\n--XyZ--\r\n";
  std::vector<http::FormPart> parts;
  ASSERT_TRUE(http::parseMultipart("multipart/form-data; boundary=\"XyZ\"", body, 16, parts));
  // The checks below index into the parts, so a wrong count has to stop the test here.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "password");
  EXPECT_EQ(parts[0].content, "AAAA-BBBB");
  EXPECT_TRUE(parts[0].filename.empty());
  EXPECT_EQ(parts[1].filename, "a \"b\".zrp");
  EXPECT_EQ(parts[1].contentType, "application/octet-stream");
  EXPECT_EQ(parts[1].content, "\x01\r\n--X\r\n\x02");
  // Not a form this server takes.
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
  EXPECT_FALSE(http::parseMultipart("multipart/form-data", part + "--b--", 16, parts));  // no boundary
  EXPECT_FALSE(http::parseMultipart("multipart/form-data; boundary=b", part, 16, parts));  // never closed
  // Two parts where one is allowed; the last check of this test passes a single part under the
  // same limit.
  EXPECT_FALSE(http::parseMultipart("multipart/form-data; boundary=b", part + part + "--b--", 1, parts));
  // A part without a name refuses the whole form.
  EXPECT_FALSE(http::parseMultipart("multipart/form-data; boundary=b",
                                    "--b\r\nContent-Disposition: form-data\r\n\r\n1\r\n--b--", 16, parts));
  EXPECT_TRUE(http::parseMultipart("multipart/form-data; boundary=b", part + "--b--", 1, parts));
}

TEST(HttpParts, JsonIsWrittenAsItIsMade) {
  std::string out;
  JsonWriter w(out);
  w.beginObject();
  // The view is 17 bytes: eleven single ones, then two characters of three bytes each. The slash
  // and 0x7F go out as they are, while 0x01 needs an escape.
  w.key("text").value(std::string_view("\"\\/\b\f\n\r\t\x01\x7F ぼく", 17));
  // Each bad byte becomes one U+FFFD: two for the overlong form, three for the surrogate. The
  // literal is split because "b" would otherwise be read as a further hex digit.
  w.key("broken").value("a\xC0\xBC" "b\xED\xA0\x80");  // an overlong form and a surrogate
  // The lowest int64_t is written as a subtraction because its digits alone do not fit a signed
  // literal.
  w.key("numbers").beginArray().value(int64_t{-9223372036854775807 - 1}).value(uint64_t{18446744073709551615u}).endArray();
  w.key("empty").beginObject().endObject();
  w.key("list").beginArray().beginObject().key("a").null().endObject().value(true).value(false).endArray();
  w.endObject();
  EXPECT_EQ(out, "{\"text\":\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\x7F ぼく\","
                 "\"broken\":\"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\","
                 "\"numbers\":[-9223372036854775808,18446744073709551615],\"empty\":{},"
                 "\"list\":[{\"a\":null},true,false]}");
  EXPECT_NO_THROW(nlohmann::json::parse(out));
}

TEST(HttpParts, KeptPagesLastUntilTheirVersionChanges) {
  PageCache cache(2, 1 << 20);
  SiteResponse page;
  page.body = std::string(4000, 'a') + "the ranking";
  page.headers.emplace_back("Vary", "Accept-Language");
  cache.keep("/t", 7, page);
  SiteResponse out;
  ASSERT_TRUE(cache.find("/t", 7, false, out));
  EXPECT_EQ(out.body, page.body);
  // The plain copy names Accept-Encoding too, so a cache on the way does not hand one client's
  // encoding to another.
  EXPECT_EQ(out.headers, (std::vector<std::pair<std::string, std::string>>{{"Vary", "Accept-Language, Accept-Encoding"}}));
  ASSERT_TRUE(cache.find("/t", 7, true, out));
  EXPECT_EQ(out.headers.back(), (std::pair<std::string, std::string>{"Content-Encoding", "gzip"}));
  EXPECT_LT(out.body.size(), 200u);
  // The two bytes that open a gzip stream.
  EXPECT_EQ(out.body.substr(0, 2), "\x1F\x8B");
  // Another version: stale, and gone.
  EXPECT_FALSE(cache.find("/t", 8, false, out));
  // Asking for version 8 dropped the page, so even its own version no longer finds it.
  EXPECT_FALSE(cache.find("/t", 7, false, out));
  // Full: the page used longest ago goes.
  cache.keep("/a", 1, page);
  cache.keep("/b", 1, page);
  // Finding a page counts as using it, which makes "/b" the oldest when "/c" arrives.
  ASSERT_TRUE(cache.find("/a", 1, false, out));
  cache.keep("/c", 1, page);
  EXPECT_TRUE(cache.find("/a", 1, false, out));
  EXPECT_FALSE(cache.find("/b", 1, false, out));
  EXPECT_TRUE(cache.find("/c", 1, false, out));
}

TEST(HttpParts, GzipIsTakenUnlessRefused) {
  struct Case {
    const char* header;
    bool gzip;
  } cases[] = {
      {"", false},          {"gzip", true},        {"deflate, gzip;q=0.5", true}, {"GZIP", true},
      {"br", false},        {"gzip;q=0", false},   {"gzip; q=0.000", false},      {"*", true},
      {"identity", false},  {"x-gzip2", false},
  };
  // The name must match whole, so "x-gzip2" does not count, and a weight of zero refuses in either
  // spelling.
  for (const Case& c : cases) EXPECT_EQ(acceptsGzip(c.header), c.gzip) << c.header;
}

}  // namespace
}  // namespace zev::rankd
