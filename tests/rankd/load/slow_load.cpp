// zevrankd_slow_load: what slow and broken clients cost everyone else, on a running zevrankd over
// loopback. From 127.0.0.2 it keeps --slow connections open, each of which sends a partial request
// line and then one byte every --trickle seconds, each on its own schedule (one the server ends
// is opened again); while they are held, an honest client at 127.0.0.1 asks for /hiscore.json
// --requests times, each on a fresh connection, at --pace a second (under the default request
// rate). Then, from other addresses, requests with a bad Content-Length (-5, 20,000 and 10 GB
// with no body) and heads that never end (one byte every 0.2 s after the request line). It
// prints each kind's latency: from the request to its answer, for a head that never ends from
// its deadline (--head-time) to the answer.
//
//   zevrankd_slow_load --port PORT [--slow 1000] [--trickle 4] [--requests 100] [--pace 10]
//                      [--head-time 5] [--run NAME]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "raw_connection.h"

namespace {

using Clock = std::chrono::steady_clock;
using zev::test::RawConnection;

struct Options {
  int port = 0;
  int slow = 1000;
  double trickle = 4;
  int requests = 100;
  double pace = 10;
  double headTime = 5;
  std::string run = "slow";
};

double millisecondsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(values.size())));
  return values[at];
}

bool report(const Options& o, const char* kind, const std::vector<double>& ms, int expected, int wrong) {
  std::printf("%-9s %-26s %4zu  p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms  (status %d; %d otherwise)\n", o.run.c_str(),
              kind, ms.size(), percentile(ms, 50), percentile(ms, 99), percentile(ms, 100), expected, wrong);
  return wrong == 0;
}

// One request on a fresh connection from `from`: its time in milliseconds and whether it got
// `status`.
bool timed(const Options& o, const std::string& from, const std::string& bytes, int status, double& ms) {
  RawConnection c;
  const Clock::time_point start = Clock::now();
  if (!c.open(o.port, from) || !c.send(bytes)) return false;
  const int got = zev::test::responseStatus(c.readResponse(30));
  ms = millisecondsSince(start);
  return got == status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--port") o.port = std::atoi(value.c_str());
    else if (option == "--slow") o.slow = std::atoi(value.c_str());
    else if (option == "--trickle") o.trickle = std::atof(value.c_str());
    else if (option == "--requests") o.requests = std::atoi(value.c_str());
    else if (option == "--pace") o.pace = std::atof(value.c_str());
    else if (option == "--head-time") o.headTime = std::atof(value.c_str());
    else if (option == "--run") o.run = value;
    else return std::fprintf(stderr, "zevrankd_slow_load: unknown option %s\n", option.c_str()), 2;
  }
  if (o.port <= 0 || o.slow < 0 || o.requests < 1 || o.pace <= 0 || o.trickle <= 0)
    return std::fprintf(stderr, "usage: zevrankd_slow_load --port PORT [--slow N] [--trickle S] [--requests N] "
                                "[--pace N] [--head-time S] [--run NAME]\n"),
           2;

  // A descriptor for each slow connection, and some.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < static_cast<rlim_t>(o.slow) + 256) {
    files.rlim_cur = std::min(files.rlim_max, static_cast<rlim_t>(o.slow) + 256);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // The slow connections, and a thread that keeps each of them trickling.
  // One the server ended is opened again at the next byte, as an attacker would.
  std::vector<std::unique_ptr<RawConnection>> slow(static_cast<size_t>(o.slow));
  int opened = 0;
  auto openSlow = [&](std::unique_ptr<RawConnection>& c) {
    c = std::make_unique<RawConnection>();
    if (c->open(o.port, "127.0.0.2") && c->send("GET /hiscore.json HTTP/1.1\r\nHo")) ++opened;
  };
  for (auto& c : slow) openSlow(c);
  std::atomic<bool> done{false};
  // Each connection on a schedule of its own: the bytes spread over the period, not in bursts.
  std::thread trickle([&] {
    const auto step = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(o.trickle / static_cast<double>(std::max(1, o.slow))));
    Clock::time_point next = Clock::now();
    while (!done.load())
      for (auto& c : slow) {
        if (done.load()) break;
        next += step;
        std::this_thread::sleep_until(next);
        if (!c->send("s")) openSlow(c);
      }
  });
  std::printf("%-9s %d slow connections opened from 127.0.0.2, a byte every %.1f s each\n", o.run.c_str(), opened,
              o.trickle);

  bool ok = true;
  std::vector<double> honest;
  int wrong = 0;
  const Clock::time_point begin = Clock::now();
  for (int i = 0; i < o.requests; ++i) {
    std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / o.pace)));
    double ms = 0;
    if (!timed(o, "127.0.0.1", "GET /hiscore.json HTTP/1.1\r\nHost: load\r\nConnection: close\r\n\r\n", 200, ms)) ++wrong;
    honest.push_back(ms);
  }
  ok = report(o, "honest GET /hiscore.json", honest, 200, wrong) && ok;

  // A bad length from its own address each (the refusals have a budget per address too).
  struct Broken {
    const char* kind;
    const char* length;
    int status;
  };
  const Broken broken[] = {{"Content-Length -5", "-5", 400},
                           {"Content-Length 20000", "20000", 413},
                           {"Content-Length 10 GB", "10000000000", 413}};
  int address = 0;
  for (const Broken& b : broken) {
    std::vector<double> times;
    int bad = 0;
    for (int i = 0; i < 20; ++i) {
      const std::string from = "127.0.1." + std::to_string(1 + address++ % 250);
      double ms = 0;
      if (!timed(o, from,
                 std::string("POST /hiscore_enter.shtml HTTP/1.1\r\nHost: load\r\nContent-Type: "
                             "application/x-www-form-urlencoded\r\nContent-Length: ") +
                     b.length + "\r\n\r\n",
                 b.status, ms))
        ++bad;
      times.push_back(ms);
    }
    ok = report(o, b.kind, times, b.status, bad) && ok;
  }

  // Heads that never end, all at once: how long after their deadline they are answered.
  {
    const int count = 20;
    std::vector<std::unique_ptr<RawConnection>> endless;
    std::vector<double> late(count, 0);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
      threads.emplace_back([&, i] {
        RawConnection c;
        const Clock::time_point start = Clock::now();
        if (!c.open(o.port, "127.0.2." + std::to_string(1 + i)) || !c.send("GET /hiscore.json HTTP/1.1\r\n")) {
          ++bad;
          return;
        }
        std::string answer;
        // A header byte every 0.2 s until the server answers or closes.
        while (answer.empty() && millisecondsSince(start) < 1000 * (o.headTime + 10)) {
          answer = c.readResponse(0.2);
          if (answer.empty() && !c.send("x")) answer = c.readResponse(1);
        }
        late[static_cast<size_t>(i)] = millisecondsSince(start) - 1000 * o.headTime;
        if (zev::test::responseStatus(answer) != 408) ++bad;
      });
    for (std::thread& t : threads) t.join();
    ok = report(o, "head never ends, late by", late, 408, bad.load()) && ok;
  }

  done = true;
  trickle.join();
  std::printf("%-9s %d slow connections opened in all\n", o.run.c_str(), opened);
  return ok ? 0 : 1;
}
