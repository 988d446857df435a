// The data archive commands: pack, list, extract, checksum and the constants header for the build.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/status.h"
#include "files/data_archive.h"
#include "files/file_layer.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

// Entries are read whole; the archive itself must stay below 2 GiB.
constexpr uint64_t MAX_ENTRY_BYTES = uint64_t{INT32_MAX};

// Only '/' separates parts of a path: "gfx/ship.pxl" gives "ship.pxl" and a path without a slash
// comes back whole. A path that ends in a slash gives an empty string, which archivePack turns
// down.
std::string baseName(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The words fit the status codes as the archive calls use them; cmd_image.cpp gives some of the
// same codes other meanings. Positive values come from the file layer and are put into words by
// fileStatusReason.
std::string describe(int32_t status) {
  switch (status) {
    case STATUS_FAILED:
      return "cannot open the file";
    case STATUS_READ_FAILED:
      return "a read failed or the file ends early";
    case STATUS_NOT_FOUND:
      return "no entry of that name";
    case STATUS_BAD_PARAMETER:
      return "size or checksum differs from the expected one";
    case STATUS_NO_MEMORY:
      return "out of memory";
    case STATUS_BAD_FORMAT:
      return "not a data archive, or damaged data";
    default:
      return status > 0 ? fileStatusReason(status) : "failed";
  }
}

// Returns 1 so that a command can report and leave in one statement. Wrong usage gives 2 instead,
// which lets a build script tell the two apart.
int fail(const std::string& what, int32_t status) {
  std::fprintf(stderr, "zevdata: %s: %s (%" PRId32 ")\n", what.c_str(), describe(status).c_str(), status);
  return 1;
}

int usage(const char* line) {
  std::fprintf(stderr, "usage: zevdata %s\n", line);
  return 2;
}

// Whole non-negative number, decimal or with a 0x prefix.
bool parseNumber(const std::string& text, int64_t& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  out = v;
  return true;
}

// Returns 0 with the archive open, or the exit code of a failure that has already been printed, so
// callers pass a nonzero result on without a message of their own.
int openForReading(DataArchive& archive, const std::string& path) {
  int32_t status = openArchive(archive, path.c_str(), 0, 0, 0, 0, 0);
  // The archive reports any open failure as -1; the file layer still knows why.
  if (status == STATUS_FAILED && archive.file.status > 0) status = archive.file.status;
  return status == STATUS_OK ? 0 : fail(path, status);
}

}  // namespace

// Gathers and packs everything in memory and writes OUT last, so a bad name or an unreadable input
// returns before OUT is touched. Entries keep the order of the arguments.
int archivePack(const Args& args) {
  if (args.empty()) return usage("pack OUT FILE...");
  const std::string& out = args[0];
  std::vector<ArchiveSource> entries;
  std::set<std::string> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    ArchiveSource e;
    e.name = baseName(args[i]);
    // Directories are dropped from entry names, so a/x.bin and b/x.bin collide here. insert
    // reports false in second when the name is already in the set.
    if (!names.insert(e.name).second) {
      std::fprintf(stderr, "zevdata: two files are named '%s'; entry names must differ\n", e.name.c_str());
      return 1;
    }
    for (char c : e.name) {
      // Holds whether char is signed or not: a byte above 0x7F is either negative, and so below
      // 0x20, or greater than 0x7E.
      if (c < 0x20 || c > 0x7E) {
        std::fprintf(stderr, "zevdata: '%s': entry names must be printable ASCII\n", e.name.c_str());
        return 1;
      }
    }
    // An empty name passes the character loop untouched, so it needs a test of its own.
    if (e.name.empty()) {
      std::fprintf(stderr, "zevdata: '%s' has no file name\n", args[i].c_str());
      return 1;
    }
    // The limit is one byte above the largest entry, so a file that is too big shows itself by its
    // size: 2147483648 bytes read against the 2147483647 allowed.
    const int32_t status = readWholeFile(args[i], e.data, MAX_ENTRY_BYTES + 1);
    if (status != 0) return fail(args[i], status);
    if (e.data.size() > MAX_ENTRY_BYTES) {
      std::fprintf(stderr, "zevdata: %s: too large for a data archive\n", args[i].c_str());
      return 1;
    }
    entries.push_back(std::move(e));
  }
  // This is a warning and not an error: the empty archive is still packed and written, and the
  // exit code depends on that alone.
  if (entries.empty())
    std::fprintf(stderr, "zevdata: warning: %s has no entries; the game will refuse it\n", out.c_str());
  std::vector<uint8_t> bytes;
  int32_t status = packArchive(entries, bytes);
  // From packArchive this code means that the entries do not fit. It is caught here because
  // describe would speak of a size or checksum that differs.
  if (status == STATUS_BAD_PARAMETER) {
    std::fprintf(stderr, "zevdata: %s: the entries do not fit in a data archive of 2 GiB\n", out.c_str());
    return 1;
  }
  if (status != STATUS_OK) return fail(out, status);
  status = replaceFileContents(out, bytes);
  return status == 0 ? 0 : fail(out, status);
}

// Checks each entry's data against the stored checksum while listing. A damaged entry is marked
// and the listing goes on, but the exit code becomes 1, so the command also serves as a test of
// the archive.
int archiveList(const Args& args) {
  if (args.size() != 1) return usage("list ARCHIVE");
  DataArchive archive;
  if (int rc = openForReading(archive, args[0])) return rc;
  int rc = 0;
  for (int32_t i = 0; i < archive.count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    uint64_t count = 0;
    uint32_t sum = 0;
    // An empty entry counts as intact without a read, because a length of 0 would make the
    // checksum run to the end of the file. The count is compared too, since a sum over fewer bytes
    // than the entry has proves nothing. The zev:: prefix picks the library function over the
    // command of the same name below.
    const bool intact = archive.sizes[k] == 0 ||
                        (zev::archiveChecksum(archive.file, archive.offsets[k], archive.sizes[k], &count, &sum) ==
                             STATUS_OK &&
                         count == archive.sizes[k] && sum == archive.checksums[k]);
    std::printf("%-24s %10" PRIu32 " %10" PRIu32 " 0x%08" PRIx32 "%s\n", archive.names[k], archive.offsets[k],
                archive.sizes[k], archive.checksums[k], intact ? "" : "  DAMAGED");
    if (!intact) rc = 1;
  }
  return rc;
}

int archiveExtract(const Args& args) {
  if (args.size() != 3) return usage("extract ARCHIVE NAME OUT");
  DataArchive archive;
  if (int rc = openForReading(archive, args[0])) return rc;
  FileHandle file = INVALID_FILE;
  uint32_t size = 0;
  // The read further down starts wherever findEntry leaves the handle, so nothing may move the
  // file position in between.
  int32_t status = findEntry(archive, args[1].c_str(), &file, &size);
  if (status == STATUS_BAD_FORMAT) {
    std::fprintf(stderr, "zevdata: %s: %s: the entry's data is damaged (%" PRId32 ")\n", args[0].c_str(),
                 args[1].c_str(), status);
    return 1;
  }
  if (status != STATUS_OK) return fail(args[0] + ": " + args[1], status);
  std::vector<uint8_t> bytes(size);
  // A short read ends the command before OUT is replaced, so an entry is written whole or not at
  // all.
  if (fileRead(file, size, bytes.data()) != size) return fail(args[0] + ": " + args[1], STATUS_READ_FAILED);
  status = replaceFileContents(args[2], bytes);
  return status == 0 ? 0 : fail(args[2], status);
}

// Prints how many bytes were summed and their checksum. A LENGTH of 0, or one beyond the end,
// means the rest of the file: with 100 bytes, OFFSET 40 and LENGTH 90, 60 bytes are summed and the
// count printed is 60.
int archiveChecksum(const Args& args) {
  if (args.size() != 1 && args.size() != 3) return usage("checksum FILE [OFFSET LENGTH]");
  int64_t offset = 0, length = 0;
  if (args.size() == 3 && (!parseNumber(args[1], offset) || !parseNumber(args[2], length))) {
    std::fprintf(stderr, "zevdata: OFFSET and LENGTH must be whole numbers of 0 or more\n");
    return 2;
  }
  FileHandle file = fileOpen(args[0].c_str(), FILE_READ);
  if (file == INVALID_FILE) return fail(args[0], file.status);
  // An offset past the end has no bytes to sum; the count shows where a length was cut short.
  int64_t size = -1;
  // size stays -1 when the seek fails, so one test below covers both a failed seek and a negative
  // position from fileTell.
  if (fileSeek(file, SEEK_FROM_END, 0) == 0) size = fileTell(file);
  if (size < 0) {
    fileClose(file);
    return fail(args[0], STATUS_READ_FAILED);
  }
  // An OFFSET equal to the size is accepted: nothing is left to sum, and the command prints a
  // count and checksum of 0.
  if (offset > size) {
    fileClose(file);
    std::fprintf(stderr, "zevdata: %s: OFFSET %" PRId64 " lies past the end of the file (%" PRId64 " bytes)\n",
                 args[0].c_str(), offset, size);
    return 1;
  }
  // Never more than the file held when it was opened, even if it grows meanwhile.
  const int64_t available = size - offset;
  // These zeros are the printed result when no bytes are available, since the checksum call is
  // skipped then.
  uint64_t count = 0;
  uint32_t sum = 0;
  // (A length of 0 would mean "to the end" to archiveChecksum.)
  const int32_t status =
      available == 0 ? STATUS_OK
                     : zev::archiveChecksum(file, offset, length > 0 && length < available ? length : available,
                                            &count, &sum);
  fileClose(file);
  if (status != STATUS_OK) return fail(args[0], status);
  std::printf("%" PRIu64 " 0x%08" PRIx32 "\n", count, sum);
  return 0;
}

// Measures the whole archive and writes its size and checksum as a C++ header. The header is
// written even when the archive cannot be opened as one; that case gives just a warning.
int archiveConstants(const Args& args) {
  if (args.size() != 2) return usage("constants ARCHIVE OUT.h");
  FileHandle file = fileOpen(args[0].c_str(), FILE_READ);
  if (file == INVALID_FILE) return fail(args[0], file.status);
  uint64_t count = 0;
  uint32_t sum = 0;
  // Offset 0 with length 0 covers the whole file, so count is also the file's size.
  const int32_t status = zev::archiveChecksum(file, 0, 0, &count, &sum);
  fileClose(file);
  if (status != STATUS_OK) return fail(args[0], status);
  // The size becomes an int32_t constant in the header, so a larger count would not fit its type.
  if (count > static_cast<uint64_t>(INT32_MAX)) {
    std::fprintf(stderr, "zevdata: %s: larger than 2 GiB\n", args[0].c_str());
    return 1;
  }
  {
    DataArchive check;
    const int32_t usable = openArchive(check, args[0].c_str(), 0, 0, 0, 0, 0);
    if (usable != STATUS_OK)
      std::fprintf(stderr, "zevdata: warning: %s: %s (%" PRId32 "); the game will refuse it\n", args[0].c_str(),
                   describe(usable).c_str(), usable);
  }

  char text[1024];
  // snprintf cuts off what does not fit, so text must stay larger than the template with both
  // numbers filled in. Keep that in mind when adding lines.
  std::snprintf(text, sizeof text,
                "#pragma once\n"
                "// Generated by \"zevdata constants\" from the data archive built with the program; do not\n"
                "// edit. The game refuses any archive whose size or checksum differs from these.\n"
                "\n"
                "#include <cstdint>\n"
                "\n"
                "namespace zev {\n"
                "\n"
                "constexpr const char* ARCHIVE_FILE_NAME = \"zev.dat\";\n"
                "constexpr int32_t ARCHIVE_EXPECTED_SIZE = %" PRIu64 ";\n"
                "constexpr uint32_t ARCHIVE_EXPECTED_CHECKSUM = 0x%08" PRIx32 "u;\n"
                "\n"
                "}  // namespace zev\n",
                count, sum);
  const std::string content = text;
  // Leave an unchanged header alone so that rebuilding the same data recompiles nothing.
  std::vector<uint8_t> old;
  // Reading one byte more than the new content is enough to notice a longer old header. A header
  // that is missing or unreadable fails the first test and is written anew.
  if (readWholeFile(args[1], old, content.size() + 1) == 0 && old.size() == content.size() &&
      std::memcmp(old.data(), content.data(), content.size()) == 0)
    return 0;
  const int32_t written = replaceFileContents(
      args[1], std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
  return written == 0 ? 0 : fail(args[1], written);
}

}  // namespace zev::data
