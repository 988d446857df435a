/*
 * Finds a browser program and drives it over HTTP through a chromedriver that already listens on a
 * local port. A WebDriver is made with that port, and open() must succeed before the other
 * methods, because it stores the session path their requests start with. They all go through
 * call(), which unpacks the reply's "value" and reports success. Most failures become gtest
 * failures at once, while open() returns its error to the caller. The destructor ends the session.
 */
#pragma once
// Debian's chromium, headless, driven through chromedriver's WebDriver interface: what the
// browser tests of the site and of the game's page share.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zev::test {

using nlohmann::json;

// The program named by the setting's environment variable, else the first on the PATH; "" when
// there is none.
inline std::string findProgram(const char* setting, const char* name) {
  // The setting is taken as it stands, with no look at whether it can be run; set but empty, it
  // gives "" as if nothing was found.
  if (const char* path = std::getenv(setting)) return path;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    // For "/usr/bin:/bin" the first colon is at 8, so the next start is 9. There find gives npos,
    // and substr cuts the huge count down to the rest, "/bin".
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
  // Starting the browser or loading a page can outlast httplib's default of five seconds.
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
      // On failure the reply holds chromedriver's error, or the text call() puts there when
      // nothing answered.
      error = reply.dump();
      return false;
    }
    session_ = "/session/" + reply["sessionId"].get<std::string>();
    return true;
  }

  ~WebDriver() {
    json ignored;
    // Without a session, as after a failed open(), there is nothing to end.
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

  // The script is run as the body of a function, so it needs its own `return` to give a value;
  // without one the result is null.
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
    // The reply is an object with one entry, whose key is a fixed name from the WebDriver standard
    // and whose value is the element's id, so the first entry is taken without naming the key.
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
      // The old page is already complete, so the address has to change as well; a click that leads
      // to the same address therefore fails after 30 seconds. dump() turns the old address into a
      // quoted script string.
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
    // Four characters of base64 give three bytes, so 8 characters need 6, and three bytes are
    // spare.
    std::string png(base64.size() / 4 * 3 + 3, '\0');
    int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(png.data()),
                               reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    ASSERT_GT(size, 0);
    // The block decoder counts the padding as bytes; a PNG ends with its IEND chunk.
    size_t end = png.rfind("IEND");
    ASSERT_NE(end, std::string::npos);
    // The chunk's name takes 4 bytes and its checksum 4 more, hence 8 from where the name starts.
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
    // With exceptions off, a body that is not JSON gives a discarded value, which is no object and
    // is passed on as it is.
    json reply = json::parse(r->body, nullptr, false);
    value = reply.is_object() && reply.contains("value") ? reply["value"] : reply;
    return r->status == 200;
  }

  httplib::Client client_;
  std::string session_;
};

}  // namespace zev::test
