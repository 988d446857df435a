#include "short_games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "game/ranking_password.h"
#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev::test {
namespace {

// A game lasts about 2,400 frames from the title's fire to its end; the slot leaves room for
// the rankings and a longer game.
constexpr int SLOT_FRAMES = 3000;
constexpr int FIRST_SLOT = 900;  // after the boot, the calibration and the notice
// Games of one run: the folder keeps 20 replays of games that entered no ranking.
constexpr int RUN_GAMES = 15;

std::string script(int slots, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  int selected = 0;  // the select's cursor starts on the last game's character
  for (int n = 0; n < slots; ++n) {
    const int t = FIRST_SLOT + n * SLOT_FRAMES;
    // A ranking is skipped, the title left for the select, one of the first four characters
    // chosen (the others are locked in fresh records).
    text += std::to_string(t) + " press Z\n" + std::to_string(t + 40) + " press Z\n";
    const int wanted = static_cast<int>(random() % 4);
    for (int k = 0; k < std::abs(wanted - selected); ++k)
      text += std::to_string(t + 100 + 12 * k) + (wanted > selected ? " press DOWN\n" : " press UP\n");
    selected = wanted;
    text += std::to_string(t + 160) + " press Z\n";
    for (int at = t + 300; at < t + 2200; at += 150 + static_cast<int>(random() % 200))
      text += std::to_string(at) + "-" + std::to_string(at + 40 + static_cast<int>(random() % 80)) + " hold Z\n";
  }
  return text;
}

void run(const std::string& folder, int slots, uint32_t seed) {
  TempDir work;
  const std::string keys = work.file("keys.txt");
  std::ofstream(keys) << script(slots, seed);
  const long frames = FIRST_SLOT + static_cast<long>(slots) * SLOT_FRAMES;
  RunResult r = runProgram(ZEVHEADLESS,
                           {"--keys", keys, "--frames", std::to_string(frames), "--keep-replays", folder, "--clock",
                            std::to_string(1049155200 + static_cast<long long>(seed) * 100000)},
                           {"APPDATA=" + work.path().string()});
  if (r.exitCode != 0) ADD_FAILURE() << "zevheadless: " << r.output;
}

}  // namespace

std::vector<ShortGame> makeShortGames(const std::string& folder, int games, uint32_t seed, int processes) {
  std::filesystem::create_directories(folder);
  // Runs of a few slots more than games, for a game that runs over its slot; none makes more games
  // than the game keeps of those that entered no ranking.
  const int runs = (games + RUN_GAMES - 1) / RUN_GAMES;
  std::atomic<int> next{0};
  std::vector<std::future<void>> workers;
  for (int p = 0; p < std::max(1, std::min(processes, runs)); ++p) {
    workers.push_back(std::async(std::launch::async, [&] {
      for (int n; (n = next++) < runs;)
        run(folder + "/" + std::to_string(n), std::min(RUN_GAMES, games - n * RUN_GAMES) + 5, seed * 1000 + static_cast<uint32_t>(n));
    }));
  }
  for (auto& w : workers) w.get();
  std::vector<ShortGame> out;
  for (int n = 0; n < runs; ++n) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder + "/" + std::to_string(n))) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      ShortGame g;
      g.path = f.string();
      g.bytes = readBytes(g.path);
      Replay replay;
      if (decodeReplay(g.bytes, replay) != 0 || !replay.record.ended) {
        ADD_FAILURE() << "not a credit's replay: " << g.path;
        continue;
      }
      g.record = replay.record;
      out.push_back(std::move(g));
    }
  }
  if (static_cast<int>(out.size()) < games) ADD_FAILURE() << "only " << out.size() << " of " << games << " games";
  return out;
}

std::string passwordOf(const ReplayRecord& record, int digit) {
  return makePassword(record.score, record.level, record.character, digit);
}

}  // namespace zev::test
