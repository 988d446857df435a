// A real browser on the site: Debian's chromium, headless, driven through chromedriver's
// WebDriver interface. It loads the home page, opens the entry form of a password, types a
// name, chooses the game's replay in the form's file field, sends the form, waits on the proof's
// page until the server has played the replay again, and follows the link to the table, which
// must show the name as proven. The screenshots it takes go to ZEV_RANKD_SCREENSHOTS (default:
// rankd-screenshots in the build).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "game/ranking_password.h"
#include "rankd_support.h"
#include "short_games.h"
#include "web_driver.h"

namespace zev::test {
namespace {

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
