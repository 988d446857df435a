#pragma once
// The packed data file "zev.dat": one verified file holding every image and sound effect of the
// game under a name. It is checked as a whole when opened, and each entry is checked again against
// its own checksum every time it is looked up, so damage after the open is still caught.
//
// Layout (all numbers 32-bit big-endian): magic "LDA0", 4 unused bytes, the entry count N, then N
// directory entries (data offset, data size, data checksum, zero-terminated name) back to back.
// The header ends where the data begins: the first entry's data offset is the header length.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/file_layer.h"

namespace zev {

constexpr uint8_t ARCHIVE_MAGIC[4] = {0x4C, 0x44, 0x41, 0x30};  // "LDA0"
constexpr int32_t ARCHIVE_ROTATION = 1;
constexpr uint32_t ARCHIVE_EVEN_MIX = 95;   // mixed in for bytes with bit 0 clear
constexpr uint32_t ARCHIVE_ODD_MIX = 245;   // mixed in for bytes with bit 0 set
constexpr uint32_t ARCHIVE_BLOCK_SIZE = 4096;
constexpr uint32_t ARCHIVE_FIXED_HEADER = 12;  // magic, unused word, count
constexpr uint32_t ARCHIVE_ENTRY_FIXED = 12;   // offset, size, checksum before the name

struct DataArchive {
  FileHandle file = INVALID_FILE;
  int32_t rotation = ARCHIVE_ROTATION;
  uint32_t evenMix = ARCHIVE_EVEN_MIX;
  uint32_t oddMix = ARCHIVE_ODD_MIX;
  std::vector<uint8_t> header;  // the whole header as read; names point into it
  int32_t count = 0;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> checksums;
  std::vector<const char*> names;

  DataArchive() = default;
  ~DataArchive();
  DataArchive(const DataArchive&) = delete;
  DataArchive& operator=(const DataArchive&) = delete;
};

// The running sum of the archive checksum, for callers that have the bytes in memory.
struct ArchiveSum {
  uint32_t sum = 0;
  int32_t rotation = ARCHIVE_ROTATION;
  uint32_t evenMix = ARCHIVE_EVEN_MIX;
  uint32_t oddMix = ARCHIVE_ODD_MIX;

  void add(std::span<const uint8_t> bytes);
};

// Sums length bytes of file from offset (to the end of the file when length is below 1), reading
// 4096 bytes at a time. 0 with the byte count and the sum; -39 when the seek or a read fails.
int32_t archiveChecksum(FileHandle file, int64_t offset, int64_t length, uint64_t* count,
                        uint32_t* sum, int32_t rotation = ARCHIVE_ROTATION,
                        uint32_t evenMix = ARCHIVE_EVEN_MIX, uint32_t oddMix = ARCHIVE_ODD_MIX);

// Opens and verifies an archive; an open archive is closed first. Zero checksum parameters keep
// their defaults; an expectedSize of 0 or less skips the whole-file check.
// 0; -1 the file cannot be opened; -39 a read failed or ended early; -50 the size or checksum
// differs from the expected one (or a negative rotation); -108 out of memory; -208 not an archive.
// Any failure leaves the archive closed.
int32_t openArchive(DataArchive& archive, const char* name, int32_t rotation, uint32_t evenMix,
                    uint32_t oddMix, int32_t expectedSize, uint32_t expectedChecksum);

// Looks up an entry by exact name (the first of equal names wins), verifies its bytes on disk and
// hands out the archive's own file, positioned at the entry's first byte; the caller reads at most
// the entry's size from it and never closes it. 0; -43 no such entry; -39 a read or seek failed;
// -208 the entry's data is damaged. size, when given, receives the entry's size.
int32_t findEntry(DataArchive& archive, const char* name, FileHandle* out, uint32_t* size = nullptr);

void closeArchive(DataArchive& archive);

// Builds the bytes of an archive holding these entries in this order, checksummed with the
// default parameters. -50 for an empty, non-ASCII or repeated name, or when the archive would not
// fit 32-bit offsets.
struct ArchiveSource {
  std::string name;
  std::vector<uint8_t> data;
};
int32_t packArchive(std::span<const ArchiveSource> entries, std::vector<uint8_t>& out);

}  // namespace zev
