/*
 * Checks the demo command by running it in this process on files in a temporary folder. One test
 * dumps a made-up recording to text, looks for known lines, then makes a recording from that text
 * and expects the same bytes. The other feeds in malformed texts and recordings of the wrong size,
 * and expects exit code 1 with a message that names the fault.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/command_runner.h"

namespace zev {
namespace {

using test::runCommand;
using test::TempDir;

// Four seed bytes, high byte first, then one byte per frame, so frame f is at index 4 + f and 3600
// frames make 3604 bytes.
std::vector<uint8_t> sampleRecording() {
  std::vector<uint8_t> r(3604, 0);
  r[0] = 0x12, r[1] = 0x34, r[2] = 0x56, r[3] = 0x78;
  // 37 is odd, so 256 consecutive values of i give 256 different bytes.
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<uint8_t>((i * 37) & 0xFF);  // every bit pattern
  r[4] = 0xFF;  // frame 0: everything at once, even both ends of each axis
  return r;
}

TEST(DemoCommand, ARecordingComesBackFromItsText) {
  TempDir dir;
  test::writeBytes(dir.file("in.rec"), sampleRecording());
  auto dumped = runCommand(data::demoCommand, {"dump", dir.file("in.rec"), dir.file("demo.txt")});
  ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
  const std::vector<uint8_t> text = test::readBytes(dir.file("demo.txt"));
  const std::string s(text.begin(), text.end());
  EXPECT_NE(s.find("seed 305419896\n"), std::string::npos);
  // The leading newline ties the match to a line start; otherwise frame 10 could match as well.
  EXPECT_NE(s.find("\n0 lrud 0123\n"), std::string::npos);
  // The low nibble 9 has bits 0 and 3 set, giving buttons 03; the high nibble B lacks only 0x40,
  // the bit for r.
  EXPECT_NE(s.find("\n1 lud 03\n"), std::string::npos);  // (5 * 37) & 0xFF = 0xB9
  auto made = runCommand(data::demoCommand, {"make", dir.file("demo.txt"), dir.file("out.rec")});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(test::readBytes(dir.file("out.rec")), sampleRecording());
}

TEST(DemoCommand, TextsThatAreNotRecordingsAreRefusedWithTheirLine) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // A complete set of idle frames, so that the cases built on it fail only for the seed or the
  // extra frame.
  std::string frames;
  for (int f = 0; f < 3600; ++f) frames += std::to_string(f) + " . -\n";
  const Case cases[] = {
      {"no seed", frames, "no seed line"},
      {"short", "seed 1\n0 . -\n", "1 frames, a recording has 3600"},
      {"out of order", "seed 1\n1 . -\n", ":2: frames come in order"},
      {"bad stick", "seed 1\n0 x -\n", ":2: STICK is"},
      {"repeated direction", "seed 1\n0 ll -\n", ":2: STICK is"},
      {"bad button", "seed 1\n0 . 4\n", ":2: STICK is"},
      {"seed too big", "seed 4294967296\n", ":1: the seed"},
      {"too many frames", "seed 1\n" + frames + "3600 . -\n", "frames 0 to 3599 only"},
  };
  for (const Case& c : cases) {
    test::writeBytes(dir.file("t.txt"), std::vector<uint8_t>(c.text.begin(), c.text.end()));
    auto r = runCommand(data::demoCommand, {"make", dir.file("t.txt"), dir.file("o.rec")});
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }
  // The closing newline in the expected text makes the whole size match, not just its first
  // digits.
  for (std::size_t size : {std::size_t{100}, std::size_t{3605}, std::size_t{1052180}}) {
    test::writeBytes(dir.file("wrong.rec"), std::vector<uint8_t>(size, 0));
    auto r = runCommand(data::demoCommand, {"dump", dir.file("wrong.rec")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("a demo recording has 3604 bytes, this file " + std::to_string(size) + "\n"), std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace zev
