// The game's page in a real browser: zevrankd serves make web's build under /play/, and headless
// chromium plays a repeatable run of 600 frames in it with a key pressed through the page's own
// keyboard handling. The page must report the trace hash zevheadless gives for the same run, so
// the browser's build, its backend and the page show the native game frame for frame. The
// screenshot goes with the site's (ZEV_RANKD_SCREENSHOTS).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "integration/run_program.h"
#include "rankd_support.h"
#include "web_driver.h"

namespace zev::test {
namespace {

// make test builds the page before the tests; elsewhere a missing one only skips.
bool webRequired() { return std::getenv("ZEV_WEB_REQUIRED") != nullptr; }

// The hash of zevheadless's "trace HEX" line, or "".
std::string traceOf(const std::string& output) {
  const size_t at = output.find("trace ");
  return at == std::string::npos ? "" : output.substr(at + 6, 16);
}

// The page make web built, served by a ranking site of the test's own to a headless chromium.
class PlayPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(page / "index.html")) {
      if (webRequired()) FAIL() << "no page in " << page << ": make web builds it";
      GTEST_SKIP() << "no page in " << page << " (make web builds it)";
    }
    chromium = findProgram("ZEV_CHROMIUM", "chromium");
    driverProgram = findProgram("ZEV_CHROMEDRIVER", "chromedriver");
    shots = std::getenv("ZEV_RANKD_SCREENSHOTS") ? std::getenv("ZEV_RANKD_SCREENSHOTS")
                                                 : ZEV_BINARY_DIR "/rankd-screenshots";
  }

  // The site with the page, chromium and its driver, a browser window; false with the reason
  // already reported.
  bool openBrowser(bool verifies) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_MESSAGE_("the page is not this build's: the Release build's tests play it",
                   ::testing::TestPartResult::kSkip);
    return false;
#endif
    if (chromium.empty() || driverProgram.empty()) {
      if (webRequired()) ADD_FAILURE() << "chromium or chromedriver is not installed";
      else GTEST_MESSAGE_("chromium or chromedriver is not installed (scripts/setup-debian.sh installs them)",
                          ::testing::TestPartResult::kSkip);
      return false;
    }
    site.verifies = verifies;
    if (!site.open(Backend::SQLITE, {"--play", page.string()})) return false;
    std::string error;
    driver = ServerProcess::startProgram({driverProgram, "--port=0"}, "started successfully on port ",
                                         site.folder.file("chromedriver.log"), error);
    if (!driver) {
      ADD_FAILURE() << error;
      return false;
    }
    std::filesystem::create_directories(shots);
    browser = std::make_unique<WebDriver>(driver->port());
    if (!browser->open(chromium, site.folder.file("profile"), error)) {
      ADD_FAILURE() << error << driver->log();
      return false;
    }
    browser->resize(900, 760);
    base = "http://127.0.0.1:" + std::to_string(site.server->port());
    return true;
  }

  // Until the script returns true, at most that long.
  bool waitFor(const std::string& script, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (browser->run(script) == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  const std::filesystem::path page = ZEV_WEB_PAGE;
  std::string chromium, driverProgram, base;
  std::filesystem::path shots;
  RankingSite site;
  std::unique_ptr<ServerProcess> driver;
  std::unique_ptr<WebDriver> browser;
};

// Everything the page downloads (the page, the program, the data, the scripts), as brotli.
TEST_F(PlayPageTest, ThePageDownloadsAtMostAMegabyte) {
  std::uintmax_t total = 0;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(page)) {
    if (entry.path().extension() != ".br") continue;
    total += entry.file_size();
    ++files;
  }
  EXPECT_GE(files, 8);  // the page, glue, wasm, three data files, three scripts and the style
  EXPECT_LE(total, 1000000u) << "the page now downloads " << total << " bytes as brotli";
}

TEST_F(PlayPageTest, RepeatableRunInTheBrowserGivesTheNativeTrace) {
  // Z after frame 420 cuts the calibration's last part short, which moves everything after it.
  TempDir native;
  const std::string script = native.file("keys.txt");
  std::ofstream(script) << "420 press Z\n";
  RunResult reference = runProgram(ZEVHEADLESS, {"--frames", "600", "--keys", script, "--trace-hash"},
                                   {"APPDATA=" + native.path().string()}, ZEV_BINARY_DIR);
  ASSERT_EQ(reference.exitCode, 0) << reference.output;
  const std::string expected = traceOf(reference.output);
  ASSERT_FALSE(expected.empty()) << reference.output;

  if (!openBrowser(false)) return;
  browser->go(base + "/play/?repeatable&frames=600&trace&keys=420:KeyZ");

  const std::string state = "return document.getElementById('zev-result').dataset.state || ''";
  const std::string frame = "return Number(document.getElementById('zev-result').dataset.frame || 0)";
  bool shot = false;
  // 600 frames at 60 Hz are ten seconds; a slow machine gets many times that.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (std::chrono::steady_clock::now() < deadline) {
    const json now = browser->run(state);
    if (now == "finished" || now == "failed") break;
    // The notice card, with the pacing the calibration found.
    if (!shot && browser->run(frame).get<int>() >= 560) {
      browser->screenshot(shots / "play-page.png");
      shot = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(browser->run(state), "finished") << site.folder.file("zevrankd.log");
  EXPECT_TRUE(shot);
  EXPECT_EQ(browser->run("return document.getElementById('zev-result').textContent"), "trace " + expected);
  EXPECT_EQ(browser->run("return document.getElementById('zev-result').dataset.exitCode"), "0");
  // The figures of the run, for the record (the page also logs them on its console).
  const json figures = browser->run("return JSON.stringify(document.getElementById('zev-result').dataset)");
  std::printf("page figures: %s\n", figures.get<std::string>().c_str());
}

// A game played in the page (a repeatable run as fast as it goes: a credit started from the title
// and lost without dodging) is offered for the ranking, entered from the page with its replay,
// proven by the server's verifier, and watched from the table's link: paused, played at x8, and
// sought forward and back.
TEST_F(PlayPageTest, AGameOfThePageIsEnteredProvenAndWatched) {
  if (!openBrowser(true)) return;
  // Fire on the title, on the ranking that follows and on the select; then nothing.
  browser->go(base + "/play/?repeatable&fast&frames=6000&keys=900:KeyZ,940:KeyZ,1060:KeyZ");
  ASSERT_TRUE(waitFor("return !document.getElementById('zev-entry').hidden", 120)) << "no game was offered";
  EXPECT_EQ(browser->run("return document.getElementById('zev-entry-record').textContent"), "記録： 私、一区、五〇点");
  browser->type("#zev-entry-name", "ページ");
  json ignored = browser->run("document.querySelector('#zev-entry button').click()");
  ASSERT_TRUE(waitFor("return location.pathname.startsWith('/proof/')", 60)) << browser->run("return location.href");
  // The proof's page asks again by itself until the verifier has answered.
  ASSERT_TRUE(waitFor("return !!document.querySelector('a.watch')", 120)) << browser->run("return document.body.innerText");

  browser->go(base + "/hiscore.shtml");
  EXPECT_EQ(browser->run("return document.querySelector('td.name').textContent"), "ページ");
  browser->clickAndWait("td.replay a.watch");
  EXPECT_TRUE(browser->run("return location.pathname").get<std::string>().starts_with("/watch/"));
  const std::string played = "return Number(document.getElementById('zev-seek').value)";
  ASSERT_TRUE(waitFor("return Number(document.getElementById('zev-seek').max) > 1000 && " + played.substr(7) + " > 30", 60));
  const int total = browser->run("return Number(document.getElementById('zev-seek').max)").get<int>();

  ignored = browser->run("document.getElementById('zev-pause').click()");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int pausedAt = browser->run(played).get<int>();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(browser->run(played).get<int>(), pausedAt) << "a paused replay stands still";
  ignored = browser->run("document.querySelector('.zev-speed[data-speed=\"8\"]').click()");
  ignored = browser->run("document.getElementById('zev-pause').click()");
  // Eight frames a display frame: a second gives far more than 60.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_GT(browser->run(played).get<int>(), pausedAt + 200);

  const std::string seek = "var s = document.getElementById('zev-seek'); s.value = '%'; s.dispatchEvent(new Event('change'))";
  auto seekTo = [&](int frame) {
    std::string script = seek;
    script.replace(script.find('%'), 1, std::to_string(frame));
    return browser->run(script);
  };
  ignored = browser->run("document.querySelector('.zev-speed[data-speed=\"1\"]').click()");
  ignored = seekTo(total - 100);
  EXPECT_TRUE(waitFor(played + " >= " + std::to_string(total - 100), 30)) << "seeking forward";
  browser->screenshot(shots / "play-watch.png");
  ignored = seekTo(200);
  EXPECT_TRUE(waitFor(played + " >= 200 && " + played.substr(7) + " < 1000", 30)) << "seeking back plays from the start";
}

}  // namespace
}  // namespace zev::test
