// zevrankd_proof_load: replays sent to a running zevrankd at a steady rate, each followed on its
// proof's page until the answer is there. It prints the time from each submission to its answer
// (the percentiles and the highest) and how many were proven; it fails when one is not.
//
//   zevrankd_proof_load --port PORT --rate PER_SECOND REPLAY...
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "form_token_text.h"
#include "game/ranking_password.h"
#include "game/replay.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends the given replays to a local server at fixed intervals, each from its own thread, and
// reports how long the answers took. The main thread loads each replay, waits for its turn and
// starts a sender; prove() fetches the form, posts it back with the file and polls the proof's
// page. Each sender fills its own Result, and the main thread reads them after joining them all.
// The exit code is 0 when all were proven, 1 when one was not, and 2 for bad arguments or an
// unusable file.
struct Result {
  double seconds = 0;
  std::string state;
  int64_t frames = 0;
};

// Sends one replay as a player does (the form, then the form back with the file) and waits on
// its page.
Result prove(int port, const std::vector<uint8_t>& bytes, const std::string& password, const std::string& name) {
  Result result;
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(60);
  // Started before the form is fetched, so the reported time covers the form and the upload as
  // well as the proof.
  const Clock::time_point start = Clock::now();
  httplib::Result form = http.Get("/hiscore_enter.shtml?" + password);
  if (!form) return result;
  std::string cookie = form->get_header_value("Set-Cookie");
  // Keeps the name=value pair and drops the attributes after the first semicolon, which a client
  // does not send back. The token in the form goes with this session.
  cookie = cookie.substr(0, cookie.find(';'));
  httplib::MultipartFormDataItems items = {{"password", password, "", ""},
                                           {"token", tokenOf(form->body), "", ""},
                                           {"name", name, "", ""},
                                           {"replay", std::string(bytes.begin(), bytes.end()), "game.zrp",
                                            "application/octet-stream"}};
  httplib::Result sent = http.Post("/hiscore_enter.shtml", {{"Cookie", cookie}}, items);
  // Success is the redirect to the proof's page; another status is kept as text for main to print.
  if (!sent || sent->status != 303) {
    result.state = sent ? "answered " + std::to_string(sent->status) : "no answer";
    return result;
  }
  const std::string page = sent->get_header_value("Location") + ".json";
  for (;;) {
    httplib::Result r = http.Get(page);
    if (r && r->status == 200) {
      // With exceptions off, a body that is not JSON gives a value that is no object, so the state
      // stays empty and the page is asked for again.
      const nlohmann::json j = nlohmann::json::parse(r->body, nullptr, false);
      const std::string state = j.is_object() ? j.value("state", "") : "";
      if (state == "proven" || state == "refused") {
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.state = state == "refused" ? "refused: " + j.value("reason", "") : state;
        result.frames = j.value("frames", int64_t{0});
        return result;
      }
    }
    // The pause also sets the precision: an answer can be noticed some 50 ms after it is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  double rate = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (a == "--rate" && i + 1 < argc) {
      rate = std::atof(argv[++i]);
    } else {
      files.push_back(a);
    }
  }
  if (port <= 0 || rate <= 0 || files.empty()) {
    std::fprintf(stderr, "usage: zevrankd_proof_load --port PORT --rate PER_SECOND REPLAY...\n");
    return 2;
  }
  // Full size before a thread starts: the vector never moves, and each thread writes its own
  // element, so no lock is needed.
  std::vector<Result> results(files.size());
  std::vector<std::thread> senders;
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < files.size(); ++i) {
    zev::Replay replay;
    if (zev::loadReplay(files[i], replay) != 0 || !replay.record.ended) {
      std::fprintf(stderr, "%s: not the replay of a game\n", files[i].c_str());
      return 2;
    }
    // Due times count from the common start, so time spent loading does not add up: at a rate of
    // 2, the replay with index 3 is due at 1.5 s.
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(static_cast<double>(i) / rate)));
    const zev::ReplayRecord& r = replay.record;
    const std::string password = zev::makePassword(r.score, r.level, r.character, static_cast<int>(i % 10));
    // The index and password are copied because they change with each turn of the loop; what is
    // held by reference lives until the join.
    senders.emplace_back([&, i, password] {
      std::FILE* f = std::fopen(files[i].c_str(), "rb");
      std::vector<uint8_t> bytes;
      for (int c; f && (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
      if (f) std::fclose(f);
      results[i] = prove(port, bytes, password, "load-" + std::to_string(i));
    });
  }
  for (auto& t : senders) t.join();
  std::vector<double> seconds;
  int proven = 0;
  int64_t frames = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    // Times and frames are gathered from proven replays alone, so a refusal does not shift the
    // percentiles or the average.
    if (results[i].state == "proven") {
      ++proven;
      seconds.push_back(results[i].seconds);
      frames += results[i].frames;
    } else {
      std::fprintf(stderr, "%s: %s\n", files[i].c_str(), results[i].state.c_str());
    }
  }
  std::printf("%zu replays at %.2f a second, %d proven, %.0f frames each on average\n", files.size(), rate, proven,
              proven ? static_cast<double>(frames) / proven : 0.0);
  std::printf("submission to answer: p50 %.2f s, p90 %.2f s, p99 %.2f s, max %.2f s\n", percentile(seconds, 0.5),
              percentile(seconds, 0.9), percentile(seconds, 0.99), percentile(seconds, 1.0));
  return proven == static_cast<int>(files.size()) ? 0 : 1;
}
