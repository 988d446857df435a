// A real browser on the site: Debian's chromium, headless, driven through chromedriver's
// WebDriver interface. It loads the home page, opens the entry form of a password, types a
// name, chooses the game's replay in the form's file field, sends the form, waits on the proof's
// page until the server has played the replay again, and follows the link to the table, which
// must show the name as proven. The screenshots it takes go to ZEV_RANKD_SCREENSHOTS (default:
// rankd-screenshots in the build).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game/ranking_password.h"
#include "rankd_support.h"
#include "short_games.h"

namespace zev::test {
namespace {

using nlohmann::json;

std::string findProgram(const char* setting, const char* name) {
  if (const char* path = std::getenv(setting)) return path;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// One WebDriver session.
class WebDriver {
 public:
  WebDriver(int port) : client_("127.0.0.1", port) { client_.set_read_timeout(60); }

  bool open(const std::string& chromium, const std::string& profile, std::string& error) {
    json args = {"--headless",
                 "--disable-gpu",
                 "--disable-quic",
                 "--no-first-run",
                 "--disable-background-networking",
                 "--disable-component-update",
                 "--disable-sync",
                 "--disable-dev-shm-usage",
                 "--accept-lang=ja",
                 "--user-data-dir=" + profile};
    // The sandbox needs an unprivileged user; only root goes without it.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    json capabilities = {
        {"capabilities",
         {{"alwaysMatch", {{"browserName", "chrome"}, {"goog:chromeOptions", {{"binary", chromium}, {"args", args}}}}}}}};
    json reply;
    if (!call("POST", "/session", capabilities, reply)) {
      error = reply.dump();
      return false;
    }
    session_ = "/session/" + reply["sessionId"].get<std::string>();
    return true;
  }

  ~WebDriver() {
    json ignored;
    if (!session_.empty()) call("DELETE", session_, nullptr, ignored);
  }

  void resize(int width, int height) {
    json ignored;
    call("POST", session_ + "/window/rect", {{"width", width}, {"height", height}}, ignored);
  }

  void go(const std::string& url) {
    json ignored;
    EXPECT_TRUE(call("POST", session_ + "/url", {{"url", url}}, ignored)) << url << ": " << ignored.dump();
  }

  json run(const std::string& script) {
    json reply;
    EXPECT_TRUE(call("POST", session_ + "/execute/sync", {{"script", script}, {"args", json::array()}}, reply))
        << script << ": " << reply.dump();
    return reply;
  }

  std::string element(const std::string& css) {
    json reply;
    if (!call("POST", session_ + "/element", {{"using", "css selector"}, {"value", css}}, reply)) {
      ADD_FAILURE() << "no element " << css << ": " << reply.dump();
      return "";
    }
    return reply.begin().value().get<std::string>();
  }

  void type(const std::string& css, const std::string& text) {
    json ignored;
    EXPECT_TRUE(call("POST", session_ + "/element/" + element(css) + "/value", {{"text", text}}, ignored));
  }

  // Clicks, then waits until the browser shows the page the click led to.
  void clickAndWait(const std::string& css) {
    json before = run("return location.href");
    json ignored;
    EXPECT_TRUE(call("POST", session_ + "/element/" + element(css) + "/click", json::object(), ignored));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      json moved = run("return location.href !== " + before.dump() + " && document.readyState === 'complete'");
      if (moved == true) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the click on " << css << " led nowhere";
  }

  void screenshot(const std::filesystem::path& file) {
    json reply;
    ASSERT_TRUE(call("GET", session_ + "/screenshot", nullptr, reply));
    std::string base64 = reply.get<std::string>();
    std::string png(base64.size() / 4 * 3 + 3, '\0');
    int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(png.data()),
                               reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    ASSERT_GT(size, 0);
    // The block decoder counts the padding as bytes; a PNG ends with its IEND chunk.
    size_t end = png.rfind("IEND");
    ASSERT_NE(end, std::string::npos);
    png.resize(end + 8);
    std::ofstream(file, std::ios::binary) << png;
  }

 private:
  bool call(const std::string& method, const std::string& path, const json& body, json& value) {
    httplib::Result r = method == "GET"      ? client_.Get(path)
                        : method == "DELETE" ? client_.Delete(path)
                                             : client_.Post(path, body.dump(), "application/json");
    if (!r) {
      value = "no answer from chromedriver";
      return false;
    }
    json reply = json::parse(r->body, nullptr, false);
    value = reply.is_object() && reply.contains("value") ? reply["value"] : reply;
    return r->status == 200;
  }

  httplib::Client client_;
  std::string session_;
};

TEST(BrowserTest, PlayerEntersARecordThroughTheForms) {
  std::string chromium = findProgram("ZEV_CHROMIUM", "chromium");
  std::string driverProgram = findProgram("ZEV_CHROMEDRIVER", "chromedriver");
  if (chromium.empty() || driverProgram.empty())
    GTEST_SKIP() << "chromium or chromedriver is not installed (Debian packages chromium and chromium-driver; "
                    "scripts/setup-debian.sh installs them)";

  RankingSite site;
  site.verifies = true;
  ASSERT_TRUE(site.open(Backend::SQLITE));
  std::vector<ShortGame> games = makeShortGames(site.folder.file("games"), 3, 11);
  ASSERT_GE(games.size(), 3u);
  std::sort(games.begin(), games.end(), [](const ShortGame& a, const ShortGame& b) { return a.record.score > b.record.score; });
  ASSERT_GT(games[0].record.score, games[1].record.score);
  ASSERT_GT(games[1].record.score, games[2].record.score);
  {
    // Someone is in the ranking already, above and below, so that the table has more than the new row.
    Browser other(site.server->port());
    for (const auto& [game, who] : {std::pair{&games[0], "先客"}, std::pair{&games[2], "Runner-up"}}) {
      httplib::Result sent = enterProof(other, passwordOf(game->record, 3), who, game->bytes);
      ASSERT_TRUE(sent);
      ASSERT_EQ(json::parse(awaitProof(other, sent->get_header_value("Location"))).value("state", ""), "proven");
    }
  }
  std::string error;
  auto driver = ServerProcess::startProgram({driverProgram, "--port=0"},
                                            "started successfully on port ",
                                            site.folder.file("chromedriver.log"), error);
  ASSERT_TRUE(driver) << error;
  std::filesystem::path shots = std::getenv("ZEV_RANKD_SCREENSHOTS") ? std::getenv("ZEV_RANKD_SCREENSHOTS")
                                                                     : ZEV_BINARY_DIR "/rankd-screenshots";
  std::filesystem::create_directories(shots);

  const std::string base = "http://127.0.0.1:" + std::to_string(site.server->port());
  const ShortGame& mine = games[1];
  const std::string password = passwordOf(mine.record, 5);
  const std::string name = "ブラウザ<b>";
  {
    WebDriver browser(driver->port());
    ASSERT_TRUE(browser.open(chromium, site.folder.file("profile"), error)) << error << driver->log();
    browser.resize(1200, 900);

    browser.go(base + "/");
    EXPECT_EQ(browser.run("return document.title"), "Zevra高得点番付");
    // The style sheet and the icon arrived.
    EXPECT_EQ(browser.run("return getComputedStyle(document.body).backgroundColor"), "rgb(11, 13, 26)");
    EXPECT_EQ(browser.run("return document.querySelector('.brand img').naturalWidth"), 64);
    browser.screenshot(shots / "rankd-home.png");

    browser.go(base + "/hiscore_enter.shtml?" + password);
    EXPECT_EQ(browser.run("return document.querySelector('.record-text').textContent"),
              recordText(mine.record.score, mine.record.level, mine.record.character));
    browser.type("#name", name);
    // The file field takes the path of the file, as the file chooser would give it.
    browser.type("#replay", std::filesystem::absolute(mine.path).string());
    browser.screenshot(shots / "rankd-entry.png");
    browser.clickAndWait("form.entry button[type=submit]");
    // The proof's page refreshes itself until the server has played the replay again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (browser.run("return document.querySelector('h1').textContent") != "記録を確かめ、番付に登録しました" &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(browser.run("return document.querySelector('h1').textContent"), "記録を確かめ、番付に登録しました");
    EXPECT_NE(browser.run("return document.querySelector('.notice').textContent").get<std::string>().find("あなたの記録は2位です。"),
              std::string::npos);
    browser.screenshot(shots / "rankd-proven.png");

    browser.clickAndWait("a.button");
    json names = browser.run("return [...document.querySelectorAll('td.name')].map(e => e.textContent)");
    EXPECT_EQ(names, json({"先客", name, "Runner-up"}));
    EXPECT_EQ(browser.run("return document.querySelector('tr:target td.name').textContent"), name);
    browser.screenshot(shots / "rankd-table.png");

    // A phone: one column, the table still readable.
    browser.resize(390, 844);
    browser.go(base + "/hiscore.shtml");
    EXPECT_LE(browser.run("return document.documentElement.scrollWidth").get<int>(),
              browser.run("return window.innerWidth").get<int>());
    browser.screenshot(shots / "rankd-table-phone.png");
  }
  Browser check(site.server->port());
  httplib::Result table = check.get("/hiscore.json");
  ASSERT_TRUE(table);
  const json row = json::parse(table->body)["rows"][1];
  EXPECT_EQ(row["name"], name);
  EXPECT_EQ(row["proven"], true);
}

}  // namespace
}  // namespace zev::test
