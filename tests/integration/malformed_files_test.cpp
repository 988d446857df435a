// Files a player or a developer can get wrong, given to the real programs: each must end promptly
// with its status and a message that says what is wrong, never hang, crash or claim success.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/endian.h"
#include "integration/run_program.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int ANY_EXIT = -1;
constexpr int TIMED_OUT = 124;  // what timeout(1) returns for a program it had to stop
const char* DATA_FILE_MESSAGE = "データファイル「zev.dat」が見つからないか、破損しています。";

void putChunk(Bytes& out, const char* tag, const Bytes& data) {
  out.insert(out.end(), tag, tag + 4);
  uint8_t length[4];
  writeBe32(length, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), length, length + 4);
  out.insert(out.end(), data.begin(), data.end());
}

// An image file with a picture of width x height, a margin chunk when given, and one run of
// colour 7 that covers everything.
Bytes imageFile(uint16_t width, uint16_t height, const Bytes& margins = {}) {
  Bytes payload(4, 0);
  Bytes info(6, 0);
  writeBe16(info.data(), width);
  writeBe16(info.data() + 2, height);
  putChunk(payload, "IINF", info);
  if (!margins.empty()) putChunk(payload, "MGIN", margins);
  putChunk(payload, "PIX1", {0xFF, 0xFF, 0x07, 0x82, 0x80, 0x00});
  Bytes file;
  putChunk(file, "Pxlr", payload);  // the signature and the length go like a chunk's header
  return file;
}

// The game's own data files in the folder, with the stage map replaced by these bytes.
void gameDataWithMap(const test::TempDir& d, const Bytes& map) {
  for (const char* name : {"zev.dat", "zev.ixm"}) fs::copy_file(fs::path(ZEV_BINARY_DIR) / name, d.file(name));
  test::writeBytes(d.file("zev.map"), map);
}

Bytes shippedMapCutTo(std::size_t size) {
  Bytes map = test::readBytes((fs::path(ZEV_BINARY_DIR) / "zev.map").string());
  map.resize(size);
  return map;
}

struct Case {
  const char* what;
  std::function<void(const test::TempDir& dir)> make;  // files in the folder the program runs in
  std::string program;
  std::vector<std::string> args;  // "@" + name stands for that file in the folder
  bool shippedData;               // run beside the game's own data files
  int exitCode;
  std::string message;  // must appear exactly once
  const char* appData = "appdata";  // in the folder; made only by the case itself
};

TEST(MalformedFiles, EachEndsPromptlyWithItsStatusAndMessage) {
  const std::vector<Case> cases = {
      {"zev.dat is a link to /dev/zero",
       [](const test::TempDir& d) { fs::create_symlink("/dev/zero", d.file("zev.dat")); }, ZEVHEADLESS,
       {"--frames", "3"}, false, ANY_EXIT, DATA_FILE_MESSAGE},
      {"zev.dat is a pipe", [](const test::TempDir& d) { ::mkfifo(d.file("zev.dat").c_str(), 0600); }, ZEVHEADLESS,
       {"--frames", "3"}, false, ANY_EXIT, DATA_FILE_MESSAGE},
      {"zev.dat is a folder", [](const test::TempDir& d) { fs::create_directory(d.file("zev.dat")); }, ZEVHEADLESS,
       {"--frames", "3"}, false, ANY_EXIT, DATA_FILE_MESSAGE},
      {"APPDATA names a folder that does not exist", [](const test::TempDir&) {}, ZEVHEADLESS,
       {"--frames", "1500"}, true, 0, "which is not a folder that exists; settings and records cannot be kept",
       "x/nonexistent"},
      {"the maker folder is a file",
       [](const test::TempDir& d) {
         fs::create_directory(d.file("appdata"));
         test::writeBytes(d.file("appdata/vaskel"), {1});
       },
       ZEVHEADLESS, {"--frames", "1500"}, true, 0, "vaskel is not a folder; settings and records cannot be kept"},
      // A missing stage map says where it was looked for; a damaged one says what is wrong with it.
      {"zev.map cut short", [](const test::TempDir& d) { gameDataWithMap(d, shippedMapCutTo(300)); }, ZEVHEADLESS,
       {"--frames", "400"}, false, 1, "zev.map: the file ends early or cannot be read"},
      {"zev.map of another format", [](const test::TempDir& d) { gameDataWithMap(d, Bytes(4096, 0x5A)); }, ZEVHEADLESS,
       {"--frames", "400"}, false, 1, "zev.map: damaged data"},
      {"checksum of a link to /dev/zero",
       [](const test::TempDir& d) { fs::create_symlink("/dev/zero", d.file("zero")); }, ZEVDATA,
       {"checksum", "@zero"}, false, 1, "not a regular file"},
      {"checksum of a pipe", [](const test::TempDir& d) { ::mkfifo(d.file("pipe").c_str(), 0600); }, ZEVDATA,
       {"checksum", "@pipe"}, false, 1, "not a regular file"},
      {"checksum from an offset past the end", [](const test::TempDir& d) { test::writeBytes(d.file("f"), {1, 2, 3}); },
       ZEVDATA, {"checksum", "@f", "4", "0"}, false, 1, "past the end of the file (3 bytes)"},
      {"list of a link to /dev/zero", [](const test::TempDir& d) { fs::create_symlink("/dev/zero", d.file("z.dat")); },
       ZEVDATA, {"list", "@z.dat"}, false, 1, "not a regular file"},
      {"image 32765 pixels wide",
       [](const test::TempDir& d) { test::writeBytes(d.file("wide.pxl"), imageFile(32765, 1)); }, ZEVDATA,
       {"image", "decode", "@wide.pxl", "@wide.png"}, false, 1, "bad picture size"},
      {"image with a margin of 268435455 on 8 x 8",
       [](const test::TempDir& d) {
         test::writeBytes(d.file("m.pxl"), imageFile(8, 8, {0x06, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}));
       },
       ZEVDATA, {"image", "decode", "@m.pxl", "@m.png"}, false, 1, "damaged"},
      {"settings dump of a link to /dev/zero",
       [](const test::TempDir& d) { fs::create_symlink("/dev/zero", d.file("zev.ini")); }, ZEVDATA,
       {"settings", "dump", "@zev.ini"}, false, 1, "not a regular file"},
      {"backup dump of a pipe", [](const test::TempDir& d) { ::mkfifo(d.file("zev.ee").c_str(), 0600); }, ZEVDATA,
       {"backup", "dump", "@zev.ee"}, false, 1, "not a regular file"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    c.make(dir);
    std::vector<std::string> args = {"60", c.program};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
    const std::string folder = c.shippedData ? std::string(ZEV_BINARY_DIR) : dir.path().string();
    const test::RunResult r = test::runProgram("/usr/bin/timeout", args, {"APPDATA=" + dir.file(c.appData)}, folder);
    EXPECT_NE(r.exitCode, TIMED_OUT) << c.what << ": did not end";
    if (c.exitCode != ANY_EXIT) {
      EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.output;
    }
    int seen = 0;
    for (std::size_t at = r.output.find(c.message); at != std::string::npos; at = r.output.find(c.message, at + 1))
      ++seen;
    EXPECT_EQ(seen, 1) << c.what << ": " << r.output;
    // Nothing is made where nothing could be kept, and nothing half-made is left.
    EXPECT_FALSE(fs::exists(dir.file("x"))) << c.what;
    for (const char* output : {"wide.png", "m.png"}) EXPECT_FALSE(fs::exists(dir.file(output))) << c.what;
  }
}

}  // namespace
}  // namespace zev
