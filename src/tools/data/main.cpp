// zevdata: compiles the game's content and decodes every data format back.
#include <cstdio>
#include <cstring>

#include "build_info.h"
#include "tools/data/commands.h"

namespace {

// run gets the arguments that follow the command name, and its return value becomes the exit
// status of the program.
struct Command {
  const char* name;
  int (*run)(const zev::data::Args&);
  const char* usage;
};

// Both the dispatch in main and the help text walk this table, so a new row is enough to add a
// command to both. Each usage text repeats the command name because printUsage puts only "zevdata
// " before it.
const Command commands[] = {
    {"pack", zev::data::archivePack, "pack OUT FILE...                 build a data archive"},
    {"list", zev::data::archiveList, "list ARCHIVE                     name, offset, size, checksum"},
    {"extract", zev::data::archiveExtract, "extract ARCHIVE NAME OUT         copy one entry out"},
    {"checksum", zev::data::archiveChecksum, "checksum FILE [OFFSET LENGTH]    byte count and sum"},
    {"constants", zev::data::archiveConstants, "constants ARCHIVE OUT.h          expected size and sum header"},
    {"image", zev::data::imageCommand, "image encode|decode ...          image files (.pxl)"},
    {"font", zev::data::fontCommand, "font sheet ...                   glyph sheets"},
    {"sound", zev::data::soundCommand, "sound encode|decode ...          sound effect files (.csf)"},
    {"song", zev::data::songCommand, "song compile|render|info ...     the song file (.ixm)"},
    {"map", zev::data::mapCommand, "map compile|dump ...             the stage map (.map)"},
    {"backup", zev::data::backupCommand, "backup dump FILE                 decoded backup data"},
    {"settings", zev::data::settingsCommand, "settings dump FILE               decoded settings"},
    {"password", zev::data::passwordCommand, "password encode|decode ...       ranking passwords"},
    {"demo", zev::data::demoCommand, "demo dump|make ...               demo recordings as text and back"},
    {"icon", zev::data::iconCommand, "icon IN.png SIZE OUT.png         the program icon at a desktop size"},
};

void printUsage(std::FILE* to) {
  std::fprintf(to, "usage: zevdata COMMAND ...\n");
  for (const auto& c : commands) std::fprintf(to, "  zevdata %s\n", c.usage);
  std::fprintf(to, "  zevdata --version\n");
}

// Wrong use prints to stderr and exits with 2, whereas a request for help prints the same text to
// stdout and exits with 0.
int usage() {
  printUsage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[1] is read from here on, so a call without a command has to leave first.
  if (argc < 2) return usage();
  for (const auto& c : commands) {
    // With argc at least 2 the range is valid and may be empty: "zevdata list a.dat" passes one
    // argument, "zevdata list" none.
    if (std::strcmp(argv[1], c.name) == 0) return c.run(zev::data::Args(argv + 2, argv + argc));
  }
  // The table is searched before these words, so a row named "help" would take precedence over the
  // built-in one.
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    printUsage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("zevdata %s\n", zev::PROGRAM_VERSION);
    return 0;
  }
  std::fprintf(stderr, "zevdata: unknown command '%s'\n", argv[1]);
  return usage();
}
