// zevrankd_load: a bounded load on a running zevrankd over loopback. Many clients, each on a
// kept-alive connection, share a fixed number of requests: mostly reads (the table, its pages
// and filters, the JSON, the home page, entry forms) and a share of entries, some of them sent
// twice on purpose. With --rate the clients together send that many requests a second, each
// on its own schedule, and a request's time counts from when it was due (so that a slow answer
// also delays what the client sends after it); without, each sends as fast as it is answered.
// It prints the throughput and the latency percentiles, then reads the whole table back and
// checks that every confirmed entry is there exactly once.
//
//   zevrankd_load --port PORT [--clients 200] [--requests 20000] [--entries 20] [--rate N]
//                 [--run NAME]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "form_token_text.h"
#include "game/ranking_password.h"
#include "tools/rankd/entry_checks.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int port = 0;
  int clients = 200;
  int requests = 20000;
  int entryPercent = 20;
  double rate = 0;  // requests per second of all clients together; 0: as fast as answered
  std::string run = "load";
};

struct Totals {
  std::mutex mutex;
  std::vector<double> latencies;  // milliseconds
  std::map<std::string, std::vector<double>> latenciesByKind;
  std::set<std::string> confirmed;
  int duplicatesRefused = 0;
  int duplicatesSent = 0;
  int failures = 0;
};

std::string sessionOf(const httplib::Result& r) {
  std::string cookie = r->get_header_value("Set-Cookie");
  return cookie.substr(0, cookie.find(';'));
}

// Runs with different names have different scores and names, so that several runs can share
// one table; a name ("r1f2e-12345") stays within the 16 characters the form takes.
size_t runNumber(const std::string& run) { return std::hash<std::string>{}(run) % 4000; }

uint32_t scoreOf(const std::string& run, int index) {
  return 1 + static_cast<uint32_t>(runNumber(run)) * 100000 + static_cast<uint32_t>(index);
}

std::string namePrefix(const std::string& run) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "r%04zx-", runNumber(run));
  return prefix;
}

void client(const Options& o, int id, Clock::time_point begin, Totals& totals) {
  httplib::Client http("127.0.0.1", o.port);
  http.set_keep_alive(true);
  http.set_tcp_nodelay(true);
  http.set_read_timeout(30);
  std::mt19937 random(static_cast<unsigned>(id) * 7919u + 1);
  std::vector<double> latencies;
  std::map<std::string, std::vector<double>> latenciesByKind;
  std::vector<std::string> mine;  // confirmed entries of this client, to send again
  int failures = 0, duplicatesSent = 0, duplicatesRefused = 0;
  std::set<std::string> confirmed;
  httplib::Headers headers;
  std::string token;

  // Request numbers id, id + clients, id + 2 clients, ...: unique names, the same share each.
  double interval = o.rate > 0 ? o.clients / o.rate : 0;
  Clock::time_point due = begin + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(interval * (random() % 1000) / 1000.0));
  for (int i = id; i < o.requests; i += o.clients) {
    if (interval > 0) {
      std::this_thread::sleep_until(due);
    } else {
      due = Clock::now();
    }
    const char* kind;
    std::string target;
    httplib::Params form;
    bool entry = static_cast<int>(random() % 100) < o.entryPercent || token.empty();
    bool duplicate = entry && !token.empty() && !mine.empty() && random() % 20 == 0;
    if (token.empty()) {
      kind = "form";
      // A record the site takes (a score of 0 is refused, and its page carries no form).
      target = "/hiscore_enter.shtml?" + zev::makePassword(scoreOf(o.run, id), 3, 205, id % 10);
      entry = false;
    } else if (entry) {
      kind = duplicate ? "entry again" : "entry";
      std::string name = duplicate ? mine[random() % mine.size()] : namePrefix(o.run) + std::to_string(i);
      int index = std::stoi(name.substr(name.rfind('-') + 1));
      form = {{"password", zev::makePassword(scoreOf(o.run, index), static_cast<int16_t>(1 + index % 30),
                                             static_cast<uint8_t>(202 + index % 15), index % 10)},
              {"name", name},
              {"token", token}};
    } else {
      unsigned pick = random() % 100;
      if (pick < 40) {
        kind = "table", target = "/hiscore.shtml?list=password";
      } else if (pick < 55) {
        kind = "table page", target = "/hiscore.shtml?list=password&page=" + std::to_string(1 + random() % 20);
      } else if (pick < 70) {
        kind = "table filter", target = "/hiscore.shtml?list=password&character=" + std::to_string(202 + random() % 15) +
                                         (random() % 2 ? "&mode=normal" : "");
      } else if (pick < 85) {
        kind = "json", target = "/hiscore.json?list=password";
      } else if (pick < 95) {
        kind = "home", target = "/";
      } else {
        kind = "form", target = "/hiscore_enter.shtml?" + zev::makePassword(scoreOf(o.run, i), 3, 205, i % 10);
      }
    }
    Clock::time_point start = due;
    due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    httplib::Result r = entry ? http.Post("/hiscore_enter.shtml", headers, form) : http.Get(target, headers);
    double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    latencies.push_back(took);
    latenciesByKind[kind].push_back(took);
    if (!r) {
      ++failures;
      continue;
    }
    if (entry && duplicate) {
      ++duplicatesSent;
      if (r->status == 409) ++duplicatesRefused;
      else ++failures;
    } else if (entry) {
      if (r->status == 201) {
        confirmed.insert(form.find("name")->second);
        mine.push_back(form.find("name")->second);
      } else {
        ++failures;
      }
    } else if (r->status != 200) {
      ++failures;
    }
    if (token.empty() && r->status == 200) {
      token = tokenOf(r->body);
      headers = {{"Cookie", sessionOf(r)}};
    }
  }
  std::lock_guard<std::mutex> lock(totals.mutex);
  totals.latencies.insert(totals.latencies.end(), latencies.begin(), latencies.end());
  totals.confirmed.insert(confirmed.begin(), confirmed.end());
  totals.failures += failures;
  totals.duplicatesSent += duplicatesSent;
  totals.duplicatesRefused += duplicatesRefused;
  for (const auto& [k, l] : latenciesByKind) {
    auto& all = totals.latenciesByKind[k];
    all.insert(all.end(), l.begin(), l.end());
  }
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t at = static_cast<size_t>(p / 100 * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

// Every row of the table whose name belongs to this run, by name.
bool storedNames(const Options& o, std::multiset<std::string>& names) {
  httplib::Client http("127.0.0.1", o.port);
  http.set_keep_alive(true);
  for (int page = 1;; ++page) {
    httplib::Result r = http.Get("/hiscore.json?list=password&per_page=200&page=" + std::to_string(page));
    if (!r || r->status != 200) return false;
    nlohmann::json data = nlohmann::json::parse(r->body);
    for (const auto& row : data["rows"]) {
      std::string name = row["name"];
      if (name.rfind(namePrefix(o.run), 0) == 0) names.insert(name);
    }
    if (data["rows"].size() < 200) return true;
  }
}

int usage() {
  std::fprintf(stderr, "usage: zevrankd_load --port PORT [--clients N] [--requests N] [--entries PERCENT] [--rate N]\n"
               "                     [--run NAME]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i], value = argv[i + 1];
    if (option == "--port") o.port = std::atoi(value.c_str());
    else if (option == "--clients") o.clients = std::atoi(value.c_str());
    else if (option == "--requests") o.requests = std::atoi(value.c_str());
    else if (option == "--entries") o.entryPercent = std::atoi(value.c_str());
    else if (option == "--rate") o.rate = std::atof(value.c_str());
    else if (option == "--run") o.run = value;
    else return usage();
  }
  if (o.port <= 0 || o.clients <= 0 || o.requests <= 0 || argc % 2 == 0) return usage();
  if (o.requests > 100000 || scoreOf(o.run, o.requests) > zev::rankd::GAME_SCORE_CAP) {
    std::fprintf(stderr, "zevrankd_load: at most 100000 requests\n");
    return 2;
  }

  Totals totals;
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int c = 0; c < o.clients; ++c) threads.emplace_back(client, std::cref(o), c, start, std::ref(totals));
  for (auto& t : threads) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::sort(totals.latencies.begin(), totals.latencies.end());
  std::printf("run %s: %d clients, %zu requests in %.2f s: %.0f requests/s (%s)\n", o.run.c_str(), o.clients,
              totals.latencies.size(), seconds, static_cast<double>(totals.latencies.size()) / seconds,
              o.rate > 0 ? ("offered " + std::to_string(static_cast<int>(o.rate)) + "/s").c_str() : "as fast as answered");
  std::printf("latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", percentile(totals.latencies, 50),
              percentile(totals.latencies, 90), percentile(totals.latencies, 99),
              totals.latencies.empty() ? 0.0 : totals.latencies.back());
  for (auto& [kind, l] : totals.latenciesByKind) {
    std::sort(l.begin(), l.end());
    std::printf("  %-13s %6zu requests, p50 %7.2f  p99 %7.2f ms\n", kind.c_str(), l.size(), percentile(l, 50),
                percentile(l, 99));
  }
  std::printf("entries confirmed %zu, sent again %d (refused as already there: %d), failures %d\n",
              totals.confirmed.size(), totals.duplicatesSent, totals.duplicatesRefused, totals.failures);

  std::multiset<std::string> stored;
  if (!storedNames(o, stored)) {
    std::printf("cannot read the table back\n");
    return 1;
  }
  int lost = 0, unknown = 0;
  for (const auto& name : totals.confirmed) lost += stored.count(name) == 0;
  int doubled = static_cast<int>(stored.size() - std::set<std::string>(stored.begin(), stored.end()).size());
  for (const auto& name : stored) unknown += totals.confirmed.count(name) == 0;
  std::printf("table: %zu rows of this run; lost %d, doubled %d, not confirmed %d\n", stored.size(), lost, doubled,
              unknown);
  return lost || doubled || unknown || totals.failures ? 1 : 0;
}
