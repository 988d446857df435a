// zevdata settings dump: every field of a settings file as text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/status.h"
#include "files/file_layer.h"
#include "files/settings.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

// Prints the fields of a settings file as text, with the meaning of flags and codes beside the raw
// numbers. settingsCommand accepts just "dump FILE"; dump loads the file into a Settings and
// prints it in one pass, using the small formatters above it. Nothing reaches standard output
// unless the load succeeded. Exit status is 2 for wrong arguments and 1 for a file that does not
// load.
int usage() {
  std::fprintf(stderr, "usage: zevdata settings dump FILE\n");
  return 2;
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// The space goes before each byte but the first, so 0A FF gives "0A FF" with no trailing blank.
// hex holds exactly a space, two digits and the terminator.
std::string hexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char hex[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
    text += hex;
  }
  return text;
}

std::string printableMagic(const std::array<char, 4>& magic) {
  std::string text;
  for (char c : magic) {
    // Where char is signed, 0xFF would otherwise reach %02X as a negative int and print as
    // FFFFFFFF.
    auto byte = static_cast<unsigned char>(c);
    // Backslash and quote are escaped too, since the caller prints the text in quotes and a
    // literal \x41 must not look like an escaped byte.
    if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

const char* syncName(int8_t method) {
  switch (method) {
    case -1: return "automatic";
    case 0: return "none";
    case 1: return "frame clock";
    case 2: return "vertical blank start";
    case 3: return "vertical blank end";
    // Negative values other than -1 count as automatic too, but are worded differently so that an
    // unusual value stands out.
    default: return method < 0 ? "automatic (any negative value)" : "unknown";
  }
}

int dump(const std::string& path) {
  Settings s;
  int32_t status = loadSettings(path, s);
  // A short file has its own message, which gives the size needed; other failures use the file
  // layer's wording.
  if (status == STATUS_READ_FAILED) {
    std::fprintf(stderr, "zevdata: %s: shorter than %u bytes; the programs use the defaults\n",
                 path.c_str(), SETTINGS_FILE_SIZE);
    return 1;
  }
  if (status != STATUS_OK) {
    std::fprintf(stderr, "zevdata: %s: %s\n", path.c_str(), fileStatusReason(status));
    return 1;
  }
  std::printf("magic          \"%s\"\n", printableMagic(s.magic).c_str());
  std::printf("recordSize     %u\n", s.recordSize);
  std::printf("reserved0      %u\n", s.reserved0);
  // One zero dimension is enough for automatic mode; both numbers are still printed as stored.
  if (s.displayWidth == 0 || s.displayHeight == 0) {
    std::printf("displayWidth   %u\ndisplayHeight  %u (automatic mode)\n", s.displayWidth,
                s.displayHeight);
  } else {
    std::printf("displayWidth   %u\ndisplayHeight  %u\n", s.displayWidth, s.displayHeight);
  }
  std::printf("rotated        %u (%s)\n", s.rotated, s.rotated ? "portrait" : "landscape");
  std::printf("displayFlags   0x%02X (stretch %s, scan lines %s, windowed %s)\n", s.displayFlags,
              yesNo(s.displayFlags & DISPLAY_STRETCH), yesNo(s.displayFlags & DISPLAY_SCAN_LINES),
              yesNo(s.displayFlags & DISPLAY_WINDOWED));
  std::printf("syncMethod     %d (%s)\n", s.syncMethod, syncName(s.syncMethod));
  // The field holds tenths: 22 prints as gamma 2.2.
  std::printf("gamma10        %u (gamma %.1f%s)\n", s.gamma10, s.gamma10 * 0.1,
              s.gamma10 == 0 ? ", no correction" : "");
  std::printf("reserved1      %u\n", s.reserved1);
  std::printf("options        0x%04X (FPS counter %s, music %s)\n", s.options,
              yesNo(s.options & OPTION_SHOW_FPS), yesNo(s.options & OPTION_MUSIC));
  std::printf("reserved2      %s\n", hexBytes(s.reserved2.data(), s.reserved2.size()).c_str());
  size_t nonZero = 0;
  // Counts the bytes that are not zero, as each comparison adds 0 or 1.
  for (uint8_t b : s.reserved3) nonZero += b != 0;
  if (nonZero == 0) {
    std::printf("reserved3      256 bytes, all zero\n");
  } else {
    std::printf("reserved3      256 bytes, %zu not zero (ignored when read):\n", nonZero);
    for (size_t row = 0; row < s.reserved3.size(); row += 16) {
      // Row labels start at 32 and step by 16: 32, 48 and so on up to 272 for the 256 bytes.
      std::printf("  %3zu: %s\n", 32 + row, hexBytes(s.reserved3.data() + row, 16).c_str());
    }
  }
  return 0;
}

}  // namespace

int settingsCommand(const Args& args) {
  if (args.size() != 2 || args[0] != "dump") return usage();
  return dump(args[1]);
}

}  // namespace zev::data
