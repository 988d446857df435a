// zevdata demo: the attract demo's recording (a big-endian seed and one input byte per frame) as
// text and back.
//   demo dump IN [OUT.txt]    the seed, then one line per frame: FRAME STICK BUTTONS
//   demo make TEXT OUT        the recording from such a text
// STICK is "." or the held directions among l, r, u, d; BUTTONS is "-" or the held buttons among
// 0 to 3. Every frame from 0 to 3599 is written once, in order.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "files/file_layer.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

// Converts a fixed-size demo recording to text and back. The dump turns each input byte into a
// line through frameLine; the way back parses the lines, has parseFrame rebuild each byte, and
// writes the output only after the whole text has passed. Both directions share one layout: the
// high four bits are the stick, the low four the buttons. frameLine and parseFrame must agree on
// these bits, or a dumped recording would not come back the same.
constexpr std::size_t FRAMES = 3600;
// The seed takes the first four bytes, so a recording is 3604 bytes long and frame f sits at
// offset 4 + f.
constexpr std::size_t SIZE = 4 + FRAMES;

int usage() {
  std::fprintf(stderr,
               "usage: zevdata demo dump IN [OUT.txt]\n"
               "       zevdata demo make TEXT OUT\n");
  return 2;
}

int fail(const std::string& path, int32_t status) {
  std::fprintf(stderr, "zevdata: %s: %s\n", path.c_str(), status > 0 ? std::strerror(status) : "cannot be read");
  return 1;
}

// Byte 0x91 in frame 7 has bits 0x80, 0x10 and 0x01 set and becomes "7 ld 0". The placeholders "."
// and "-" keep three fields on each line, which the parser in make relies on.
std::string frameLine(std::size_t frame, uint8_t byte) {
  std::string stick, buttons;
  if (byte & 0x80) stick += 'l';
  if (byte & 0x40) stick += 'r';
  if (byte & 0x20) stick += 'u';
  if (byte & 0x10) stick += 'd';
  for (int b = 0; b < 4; ++b)
    if (byte & (1 << b)) buttons += static_cast<char>('0' + b);
  return std::to_string(frame) + " " + (stick.empty() ? "." : stick) + " " + (buttons.empty() ? "-" : buttons) + "\n";
}

int dump(const Args& args) {
  if (args.size() < 2 || args.size() > 3) return usage();
  std::vector<uint8_t> bytes;
  if (const int32_t status = readWholeFile(args[1], bytes, SIZE + 1); status != STATUS_OK) return fail(args[1], status);
  if (bytes.size() != SIZE) {
    // Only one byte more than a recording is read: the file's own size says how long it is.
    std::error_code error;
    const std::uintmax_t size = bytes.size() > SIZE ? std::filesystem::file_size(args[1], error) : bytes.size();
    std::fprintf(stderr, "zevdata: %s: a demo recording has %zu bytes, this file %ju\n", args[1].c_str(), SIZE,
                 error ? std::uintmax_t{bytes.size()} : size);
    return 1;
  }
  std::string text = "# demo recording: the seed of the demo pass, then one line per frame: FRAME STICK BUTTONS\n";
  text += "seed " + std::to_string(readBe32(bytes.data())) + "\n";
  for (std::size_t f = 0; f < FRAMES; ++f) text += frameLine(f, bytes[4 + f]);
  if (args.size() == 2) {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (const int32_t status = replaceFileContents(args[2], std::vector<uint8_t>(text.begin(), text.end())); status != 0)
    return fail(args[2], status);
  return 0;
}

// One frame's byte from its stick and buttons fields, or -1.
int parseFrame(const std::string& stick, const std::string& buttons) {
  int byte = 0;
  if (stick != ".") {
    for (char c : stick) {
      const int bit = c == 'l' ? 0x80 : c == 'r' ? 0x40 : c == 'u' ? 0x20 : c == 'd' ? 0x10 : 0;
      // An unknown letter maps to 0 and is refused, as is a letter given twice. The order is free:
      // "ld" and "dl" both give 0x90.
      if (!bit || (byte & bit)) return -1;
      byte |= bit;
    }
  }
  if (buttons != "-") {
    for (char c : buttons) {
      // Digits map to bits 0 to 3, so "03" adds 0x01 and 0x08. The range test comes first because
      // the shift needs a count from 0 to 3.
      if (c < '0' || c > '3' || (byte & (1 << (c - '0')))) return -1;
      byte |= 1 << (c - '0');
    }
  }
  return byte;
}

int make(const Args& args) {
  if (args.size() != 3) return usage();
  std::vector<uint8_t> text;
  // A dumped frame line has at most 15 bytes, about 54 KB for the whole recording, so 1 MiB leaves
  // ample room for added comments.
  if (const int32_t status = readWholeFile(args[1], text, 1u << 20); status != STATUS_OK) return fail(args[1], status);
  std::istringstream in(std::string(text.begin(), text.end()));
  std::vector<uint8_t> out(SIZE, 0);
  bool seedSeen = false;
  std::size_t next = 0;
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    // Everything from a # on is dropped, which also lets the heading line of a dump pass.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string first, second, third, extra;
    // Blank and comment-only lines are skipped after being counted, so error messages still give
    // the right line.
    if (!(fields >> first)) continue;
    auto error = [&](const char* what) {
      std::fprintf(stderr, "zevdata: %s:%d: %s\n", args[1].c_str(), lineNumber, what);
      return 1;
    };
    if (first == "seed") {
      // Reading a further field has to fail; if it succeeds, the line has too much on it. A second
      // seed line is an error as well.
      if (seedSeen || !(fields >> second) || (fields >> extra)) return error("one seed line: seed NUMBER");
      char* end = nullptr;
      // A number too large for 64 bits comes back as the largest value, which the range test
      // refuses, and the end pointer catches trailing characters.
      const unsigned long long seed = std::strtoull(second.c_str(), &end, 10);
      if (!end || *end || seed > 0xFFFFFFFFull) return error("the seed is a number from 0 to 4294967295");
      writeBe32(out.data(), static_cast<uint32_t>(seed));
      seedSeen = true;
      continue;
    }
    if (!(fields >> second >> third) || (fields >> extra)) return error("a frame line is FRAME STICK BUTTONS");
    // The number is compared as text, so a skipped or repeated frame is refused, and so is "007"
    // for frame 7.
    if (first != std::to_string(next)) return error(("frames come in order: frame " + std::to_string(next) + " expected").c_str());
    // Reached when frame 3600 follows a full recording. Without it the write below would run past
    // the end of the output.
    if (next >= FRAMES) return error("a recording has frames 0 to 3599 only");
    const int byte = parseFrame(second, third);
    if (byte < 0) return error("STICK is . or letters of l r u d, BUTTONS - or digits 0 to 3, each once");
    out[4 + next++] = static_cast<uint8_t>(byte);
  }
  if (!seedSeen) {
    std::fprintf(stderr, "zevdata: %s: no seed line\n", args[1].c_str());
    return 1;
  }
  // Too many frames were stopped in the loop, so a difference here means that the text ended
  // early.
  if (next != FRAMES) {
    std::fprintf(stderr, "zevdata: %s: %zu frames, a recording has 3600\n", args[1].c_str(), next);
    return 1;
  }
  if (const int32_t status = replaceFileContents(args[2], out); status != 0) return fail(args[2], status);
  return 0;
}

}  // namespace

// The handlers get the arguments with the subcommand still in front, so their files start at
// args[1] and their count checks include that word.
int demoCommand(const Args& args) {
  if (args.empty()) return usage();
  if (args[0] == "dump") return dump(args);
  if (args[0] == "make") return make(args);
  return usage();
}

}  // namespace zev::data
