// A real browser on the site: Debian's chromium, headless, driven through chromedriver's
// WebDriver interface. It loads the home page, opens the entry form of a password, types a
// name, sends the form and follows the link to the table, which must show the name. The
// screenshots it takes go to ZEV_RANKD_SCREENSHOTS (default: rankd-screenshots in the build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "rankd_support.h"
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
  ASSERT_TRUE(site.open(Backend::SQLITE));
  {
    // Someone is in the ranking already, so that the table has more than the new row.
    Browser other(site.server->port());
    ASSERT_TRUE(enterRecord(other, zevdataPassword(2500000, 9, 208, 3), "先客"));
    ASSERT_TRUE(enterRecord(other, zevdataPassword(800000, -4, 213, 6), "Runner-up"));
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
  const std::string password = zevdataPassword(1234567, -7, 203, 5);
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
              "記録： 僕、枢七区、一二三四五六七〇点");
    browser.type("#name", name);
    browser.screenshot(shots / "rankd-entry.png");
    browser.clickAndWait("form.entry button[type=submit]");
    EXPECT_EQ(browser.run("return document.querySelector('h1').textContent"), "番付に登録しました");
    EXPECT_EQ(browser.run("return document.querySelector('.notice').textContent"), "あなたの記録は2位です。");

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
  EXPECT_EQ(json::parse(table->body)["rows"][1]["name"], name);
}

}  // namespace
}  // namespace zev::test
