// zevrankd_page_rate: requests a second for one address, as fast as it is answered: --threads
// clients, each on a kept-alive connection, ask for --path for --seconds. For a page of zevrankd
// and for a static file of the same size served by another web server, in the same run. With
// --gzip it takes a compressed answer (and names the path gzip:PATH).
//
//   zevrankd_page_rate --port PORT --path PATH [--threads 8] [--seconds 5] [--gzip] [--run NAME]
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  int port = 0, threads = 8;
  double seconds = 5;
  bool gzip = false;
  std::string path, run = "rate";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--gzip") {
      gzip = true;
      continue;
    }
    if (i + 1 >= argc) return std::fprintf(stderr, "zevrankd_page_rate: %s needs a value\n", option.c_str()), 2;
    const std::string value = argv[++i];
    if (option == "--port") port = std::atoi(value.c_str());
    else if (option == "--path") path = value;
    else if (option == "--threads") threads = std::atoi(value.c_str());
    else if (option == "--seconds") seconds = std::atof(value.c_str());
    else if (option == "--run") run = value;
    else return std::fprintf(stderr, "zevrankd_page_rate: unknown option %s\n", option.c_str()), 2;
  }
  if (port <= 0 || path.empty() || threads < 1 || seconds <= 0)
    return std::fprintf(stderr, "usage: zevrankd_page_rate --port PORT --path PATH [--threads N] [--seconds S] "
                                "[--gzip] [--run NAME]\n"),
           2;
  const httplib::Headers headers =
      gzip ? httplib::Headers{{"Accept-Encoding", "gzip"}} : httplib::Headers{{"Accept-Encoding", "identity"}};
  std::atomic<bool> stop{false};
  std::atomic<long> answered{0}, failed{0}, bytes{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < threads; ++t)
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_decompress(false);
      long mine = 0, wrong = 0, size = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        httplib::Result r = client.Get(path, headers);
        if (r && r->status == 200) {
          ++mine;
          size = static_cast<long>(r->body.size());
        } else {
          ++wrong;
        }
      }
      answered += mine;
      failed += wrong;
      bytes = size;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& c : clients) c.join();
  const std::string asked = (gzip ? "gzip:" : "") + path;
  std::printf("%-22s %-31s %7ld bytes  %9.0f requests/s  (%ld failed)\n", run.c_str(), asked.c_str(), bytes.load(),
              static_cast<double>(answered.load()) / seconds, failed.load());
  return failed.load() == 0 && answered.load() > 0 ? 0 : 1;
}
