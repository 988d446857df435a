// The game's page as zevrankd serves it (--play): a small stand-in for make web's folder, asked for
// the way browsers ask, over loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "rankd_support.h"

namespace zev::test {
namespace {

constexpr const char* PLAY_POLICY =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";
constexpr const char* WASM = "zev.0123456789abcdef.wasm";

class PlayServingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each stored form says which it is, so the test sees which one was sent.
    for (const std::string name : {"index.html", WASM, "page.fedcba9876543210.js"}) {
      write(name, "plain " + name);
      write(name + ".gz", "gzip " + name);
      write(name + ".br", "br " + name);
    }
    write("notes.txt", "plain notes");  // no stored forms: always sent plain
    write(".hidden", "hidden");
    ASSERT_TRUE(site.open(Backend::SQLITE, {"--play", pageFolder.path().string()}));
  }

  void write(const std::string& name, const std::string& text) { std::ofstream(pageFolder.file(name)) << text; }

  httplib::Result get(const std::string& target, const std::string& acceptEncoding) {
    httplib::Client client("127.0.0.1", site.server->port());
    client.set_decompress(false);
    httplib::Headers headers;
    if (!acceptEncoding.empty()) headers.emplace("Accept-Encoding", acceptEncoding);
    return client.Get(target, headers);
  }

  TempDir pageFolder;
  RankingSite site;
};

TEST_F(PlayServingTest, FilesGoOutWithTheirTypeCachingAndStoredForm) {
  struct Case {
    std::string target, acceptEncoding;
    int status;
    std::string type, cache, encoding, body;
  };
  const std::string wasm = std::string("/play/") + WASM;
  const Case cases[] = {
      {"/play/", "gzip, deflate, br", 200, "text/html; charset=utf-8", "no-cache", "br", "br index.html"},
      {"/play/index.html", "gzip", 200, "text/html; charset=utf-8", "no-cache", "gzip", "gzip index.html"},
      {wasm, "br;q=1.0, gzip;q=0.8", 200, "application/wasm", "public, max-age=31536000, immutable", "br",
       std::string("br ") + WASM},
      {wasm, "br;q=0, gzip", 200, "application/wasm", "public, max-age=31536000, immutable", "gzip",
       std::string("gzip ") + WASM},
      {wasm, "", 200, "application/wasm", "public, max-age=31536000, immutable", "", std::string("plain ") + WASM},
      {wasm, "identity", 200, "application/wasm", "public, max-age=31536000, immutable", "",
       std::string("plain ") + WASM},
      {"/play/page.fedcba9876543210.js", "br", 200, "text/javascript; charset=utf-8",
       "public, max-age=31536000, immutable", "br", "br page.fedcba9876543210.js"},
      {"/play/notes.txt", "br, gzip", 200, "application/octet-stream", "no-cache", "", "plain notes"},
      {"/watch/12", "br", 200, "text/html; charset=utf-8", "no-cache", "br", "br index.html"},
      // Nothing but the folder's own plain names.
      {"/play/.hidden", "", 404, "", "", "", ""},
      {"/play/missing.js", "", 404, "", "", "", ""},
      {"/play/%2e%2e/%2e%2e/etc/passwd", "", 404, "", "", "", ""},
      {"/play/sub/index.html", "", 404, "", "", "", ""},
      {"/watch/", "", 404, "", "", "", ""},
      {"/watch/12abc", "", 404, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " [" + c.acceptEncoding + "]");
    httplib::Result r = get(c.target, c.acceptEncoding);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (c.status != 200) continue;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(r->get_header_value("Cache-Control"), c.cache);
    EXPECT_EQ(r->get_header_value("Content-Encoding"), c.encoding);
    EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(r->body, c.body);
  }
}

TEST_F(PlayServingTest, TheGamesPagesHaveTheirOwnPolicyInPlaceOfTheSites) {
  for (const std::string target : {"/play/", "/watch/7"}) {
    httplib::Result r = get(target, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value_count("Content-Security-Policy"), 1u) << target;
    EXPECT_EQ(r->get_header_value("Content-Security-Policy"), PLAY_POLICY) << target;
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << target;
  }
  for (const std::string target : {"/", "/play/missing.js"}) {
    httplib::Result r = get(target, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value_count("Content-Security-Policy"), 1u) << target;
    EXPECT_EQ(r->get_header_value("Content-Security-Policy").find("script-src"), std::string::npos) << target;
  }
}

TEST_F(PlayServingTest, PlayWithoutItsSlashLeadsToThePage) {
  httplib::Result r = get("/play", "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 301);
  EXPECT_EQ(r->get_header_value("Location"), "/play/");
}

TEST(PlayServingOptions, AFolderWithoutAPageIsRefusedAtStart) {
  TempDir empty;
  std::string error;
  auto server = ServerProcess::start({"--db", "sqlite:" + empty.file("r.sqlite"), "--play", empty.path().string()},
                                     empty.file("log"), error);
  EXPECT_FALSE(server);
}

}  // namespace
}  // namespace zev::test
