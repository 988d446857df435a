// zevdata map: compiles stage map sources, writes a map back as source text, draws previews.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/status.h"
#include "files/file_layer.h"
#include "game/stage_map_file.h"
#include "tools/data/commands.h"
#include "tools/data/map_compiler.h"
#include "tools/data/map_preview.h"

namespace zev::data {
namespace {

// Runs the stage map commands: builds a map from source files, turns a map back into source text,
// or draws it as an indexed PNG. mapCommand picks a handler by the first word and passes on the
// remaining arguments, so the handlers count their operands from 0. dump and preview read through
// load, which reports a failure itself; compile and dump write files through save. The compiler,
// formatter and preview steps return an error string that is empty on success. The exit status is
// 0 on success, 1 when a step fails and 2, from usage, for wrong arguments.
int usage() {
  std::fprintf(stderr,
               "usage: zevdata map compile SRC... OUT.map\n"
               "       zevdata map dump IN.map [OUT.txt]\n"
               "       zevdata map preview IN.map OUT.png [--stage N] [--hidden] [--from POS] [--count N]\n"
               "                                          [--rows N]\n");
  return 2;
}

// Positive codes come from the file layer, which has its own wording for them. The rest are worded
// here by what they mean for a map, and an unlisted code is shown as its number.
std::string describeLoadStatus(int32_t status) {
  if (status > 0) return fileStatusReason(status);
  switch (status) {
    case STATUS_READ_FAILED: return "the file ends early or cannot be read";
    case STATUS_BAD_FORMAT: return "not a stage map, or a map without sections";
    case STATUS_NO_PLACE: return "the sequence length is below 1";
    case STATUS_NO_MEMORY: return "out of memory";
    case STATUS_BAD_PARAMETER: return "damaged: a check value or a decompressed length does not match";
    default: return "error " + std::to_string(status);
  }
}

bool load(const std::string& path, StageMap& map) {
  int32_t status = loadStageMap(map, path.c_str());
  if (status == STATUS_OK) return true;
  std::fprintf(stderr, "zevdata map: %s: %s (%d)\n", path.c_str(), describeLoadStatus(status).c_str(), status);
  return false;
}

bool save(const std::string& path, std::span<const uint8_t> bytes) {
  int32_t status = replaceFileContents(path, bytes);
  if (status == 0) return true;
  std::fprintf(stderr, "zevdata map: cannot write %s: %s\n", path.c_str(),
               status > 0 ? fileStatusReason(status) : "write failed");
  return false;
}

// stoll stops at the first character it cannot use, so used must reach the end: "12x" uses 2 of 3
// characters and is refused. Text without a leading number makes stoll throw, which is also a
// refusal. value may have changed even when the result is false.
bool integer(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  if (text.empty() || text.size() > 12) return false;
  std::size_t used = 0;
  try {
    value = std::stoll(text, &used);
  } catch (...) {
    return false;
  }
  return used == text.size() && value >= low && value <= high;
}

int compile(const Args& args) {
  if (args.size() < 2) return usage();
  // The last argument is the output, so at least two are needed for one source to remain.
  std::vector<std::string> sources(args.begin(), args.end() - 1);
  std::vector<uint8_t> bytes;
  std::string error = compileMapSources(sources, bytes);
  if (!error.empty()) {
    std::fprintf(stderr, "zevdata map: %s\n", error.c_str());
    return 1;
  }
  return save(args.back(), bytes) ? 0 : 1;
}

int dump(const Args& args) {
  if (args.empty() || args.size() > 2) return usage();
  StageMap map;
  if (!load(args[0], map)) return 1;
  std::string text;
  std::string error = formatMapSource(map, text);
  if (!error.empty()) {
    std::fprintf(stderr, "zevdata map: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  // The text is handed over with its length, and save reports its own failure.
  if (args.size() == 2)
    return save(args[1], std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) ? 0 : 1;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing here lets a failed write of the buffered text still change the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int preview(const Args& args) {
  if (args.size() < 2) return usage();
  MapPreviewOptions options;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    int64_t value = 0;
    // The one option without a value, so it is handled before the check that a value follows.
    if (option == "--hidden") {
      options.hidden = true;
      continue;
    }
    if (i + 1 >= args.size()) return usage();
    const std::string& text = args[++i];
    // A known option with a value out of range matches no branch: "--stage 0" ends in the same
    // "bad option" message as an unknown name, before the map is opened.
    if (option == "--stage" && integer(text, 1, 9999, value)) {
      options.stage = static_cast<int32_t>(value);
    } else if (option == "--from" && integer(text, 0, 0x7FFFFFFF, value)) {
      options.first = value;
    } else if (option == "--count" && integer(text, 1, 0x7FFFFFFF, value)) {
      options.count = value;
    } else if (option == "--rows" && integer(text, 1, 65535, value)) {
      options.stripRows = static_cast<int32_t>(value);
    } else {
      std::fprintf(stderr, "zevdata map: bad option %s %s\n", option.c_str(), text.c_str());
      return usage();
    }
  }
  StageMap map;
  if (!load(args[0], map)) return 1;
  png::IndexedImage image;
  std::string error = renderMapPreview(map, options, image);
  // The PNG is written only if drawing succeeded; either error is reported below.
  if (error.empty()) error = png::writeIndexed(args[1], image, png::gamePalette());
  if (!error.empty()) {
    std::fprintf(stderr, "zevdata map: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int mapCommand(const Args& args) {
  if (args.empty()) return usage();
  Args rest(args.begin() + 1, args.end());
  if (args[0] == "compile") return compile(rest);
  if (args[0] == "dump") return dump(rest);
  if (args[0] == "preview") return preview(rest);
  std::fprintf(stderr, "zevdata map: unknown command '%s'\n", args[0].c_str());
  return usage();
}

}  // namespace zev::data
