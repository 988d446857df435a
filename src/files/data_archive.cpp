/*
 * Reads and builds archives made of a big-endian directory followed by the entries' bytes, with a
 * running checksum for each entry. openArchive loads the directory into memory through
 * readDirectory, and findEntry then looks a name up, verifies its bytes and leaves the archive's
 * one file handle at their start for the caller to read. That handle is shared, so each lookup
 * moves it. packArchive writes the same layout from memory.
 */
#include "files/data_archive.h"

#include <climits>
#include <cstring>
#include <new>
#include <set>

#include "common/endian.h"
#include "common/status.h"

namespace zev {
namespace {

// Seeks to offset and reads exactly count bytes; -39 when either fails or the file ends first.
int32_t readAt(FileHandle file, int64_t offset, uint32_t count, uint8_t* out) {
  if (fileSeek(file, SEEK_FROM_START, offset) != 0) return STATUS_READ_FAILED;
  if (fileRead(file, count, out) != count || file.status != 0) return STATUS_READ_FAILED;
  return STATUS_OK;
}

// Leaves the file position at the end, which does no harm here because readAt seeks before each
// read.
int32_t fileSize(FileHandle file, int64_t* size) {
  if (fileSeek(file, SEEK_FROM_END, 0) != 0) return STATUS_READ_FAILED;
  *size = fileTell(file);
  return *size < 0 ? STATUS_READ_FAILED : STATUS_OK;
}

// Works from the whole to the parts: the checksum of the file if expectedSize is above 0, then the
// fixed fields, then the entries. A failure can leave the archive partly filled, and openArchive
// clears it by closing.
int32_t readDirectory(DataArchive& archive, int32_t expectedSize, uint32_t expectedChecksum) {
  FileHandle file = archive.file;
  if (expectedSize > 0) {
    uint64_t count = 0;
    uint32_t sum = 0;
    // One byte past the expected size is enough to tell a longer file, however long it is.
    int32_t status = archiveChecksum(file, 0, int64_t{expectedSize} + 1, &count, &sum, archive.rotation,
                                     archive.evenMix, archive.oddMix);
    if (status != STATUS_OK) return status;
    // With 1000 bytes expected, a longer file is summed up to byte 1001 and fails on the count, a
    // shorter one likewise.
    if (count != static_cast<uint64_t>(expectedSize) || sum != expectedChecksum)
      return STATUS_BAD_PARAMETER;
  }

  uint8_t word[4];
  int32_t status = readAt(file, 0, 4, word);
  if (status != STATUS_OK) return status;
  if (std::memcmp(word, ARCHIVE_MAGIC, 4) != 0) return STATUS_BAD_FORMAT;
  // Bytes 4 to 7 are not looked at; packArchive leaves them zero.
  if ((status = readAt(file, 8, 4, word)) != STATUS_OK) return status;
  const uint32_t entries = readBe32(word);
  if (entries < 1) return STATUS_BAD_FORMAT;
  if ((status = readAt(file, 12, 4, word)) != STATUS_OK) return status;
  const uint32_t headerLength = readBe32(word);

  // Each entry takes at least its three numbers and a terminator, so a count the header cannot
  // hold is refused before anything is allocated for it; likewise a header longer than the file.
  if (headerLength < ARCHIVE_FIXED_HEADER ||
      entries > (headerLength - ARCHIVE_FIXED_HEADER) / (ARCHIVE_ENTRY_FIXED + 1))
    return STATUS_BAD_FORMAT;
  int64_t size = 0;
  if ((status = fileSize(file, &size)) != STATUS_OK) return status;
  if (headerLength > size) return STATUS_READ_FAILED;

  try {
    archive.header.assign(headerLength, 0);
    archive.offsets.assign(entries, 0);
    archive.sizes.assign(entries, 0);
    archive.checksums.assign(entries, 0);
    archive.names.assign(entries, nullptr);
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  }
  if ((status = readAt(file, 0, headerLength, archive.header.data())) != STATUS_OK) return status;

  const uint8_t* h = archive.header.data();
  uint32_t at = ARCHIVE_FIXED_HEADER;
  for (uint32_t i = 0; i < entries; ++i) {
    // `at` never passes headerLength, so this subtraction cannot wrap, whereas adding to `at`
    // could.
    if (headerLength - at < ARCHIVE_ENTRY_FIXED + 1) return STATUS_BAD_FORMAT;
    archive.offsets[i] = readBe32(h + at);
    archive.sizes[i] = readBe32(h + at + 4);
    archive.checksums[i] = readBe32(h + at + 8);
    at += ARCHIVE_ENTRY_FIXED;
    const void* end = std::memchr(h + at, 0, headerLength - at);
    if (!end) return STATUS_BAD_FORMAT;
    // The names point into archive.header, so that buffer must not be resized while they are in
    // use. The terminator found above makes them fit for strcmp.
    archive.names[i] = reinterpret_cast<const char*>(h + at);
    // A five-letter name at 40 has its terminator at 45, so the next entry starts at 46.
    at = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - h) + 1;
  }
  // Set last, so findEntry sees no entries until all of them have been read.
  archive.count = static_cast<int32_t>(entries);
  return STATUS_OK;
}

}  // namespace

// The sum carries on from one call to the next, so data fed in blocks gives the same result as
// data fed whole.
void ArchiveSum::add(std::span<const uint8_t> bytes) {
  // Shifting by the word size or more leaves only the carried top bit.
  const int32_t r = rotation < 0 ? 0 : rotation;
  uint32_t s = sum;
  for (uint8_t b : bytes) {
    const uint32_t top = s >> 31;
    // Only the top bit comes back in at the bottom; with a rotation above 1 the other bits shifted
    // out are lost. With rotation 1, 0x80000001 becomes 0x00000003, and the byte 0x02 then makes
    // it 0x00000001 before evenMix is applied.
    s = (r >= 32 ? 0u : s << r) | top;
    s ^= b;
    s ^= (b & 1) ? oddMix : evenMix;
  }
  sum = s;
}

// A file that ends before length bytes is no error here: count comes back smaller, and the caller
// has to compare it.
int32_t archiveChecksum(FileHandle file, int64_t offset, int64_t length, uint64_t* count,
                        uint32_t* sum, int32_t rotation, uint32_t evenMix, uint32_t oddMix) {
  if (fileSeek(file, SEEK_FROM_START, offset) != 0) return STATUS_READ_FAILED;
  ArchiveSum running{0, rotation, evenMix, oddMix};
  uint64_t done = 0;
  uint8_t block[ARCHIVE_BLOCK_SIZE];
  for (;;) {
    uint32_t want = ARCHIVE_BLOCK_SIZE;
    if (length > 0) {
      const uint64_t left = static_cast<uint64_t>(length) - done;
      if (left == 0) break;
      // The last block is cut to what is left, so no byte past the range enters the sum.
      if (left < want) want = static_cast<uint32_t>(left);
    }
    const uint32_t got = fileRead(file, want, block);
    if (file.status != 0) return STATUS_READ_FAILED;
    // Only a read of 0 bytes counts as the end; a short block is summed and the loop goes on.
    if (got == 0) break;
    running.add({block, got});
    done += got;
  }
  if (count) *count = done;
  if (sum) *sum = running.sum;
  return STATUS_OK;
}

DataArchive::~DataArchive() { closeArchive(*this); }

int32_t openArchive(DataArchive& archive, const char* name, int32_t rotation, uint32_t evenMix,
                    uint32_t oddMix, int32_t expectedSize, uint32_t expectedChecksum) {
  // Closing first releases a file still open and puts the default keys back, so a 0 passed below
  // means the default and not the last archive's key. It happens even when the parameters are then
  // refused.
  closeArchive(archive);
  if (!name || rotation < 0) return STATUS_BAD_PARAMETER;
  archive.file = fileOpen(name, FILE_READ);
  if (archive.file == INVALID_FILE) return STATUS_FAILED;
  if (rotation != 0) archive.rotation = rotation;
  if (evenMix != 0) archive.evenMix = evenMix;
  if (oddMix != 0) archive.oddMix = oddMix;
  const int32_t status = readDirectory(archive, expectedSize, expectedChecksum);
  if (status != STATUS_OK) closeArchive(archive);
  return status;
}

// The match is exact, including case, and the first one wins. The handle given out still belongs
// to the archive: the caller must not close it and has to finish reading before the next lookup.
int32_t findEntry(DataArchive& archive, const char* name, FileHandle* out, uint32_t* size) {
  if (!name) return STATUS_BAD_PARAMETER;
  int32_t index = -1;
  for (int32_t i = 0; i < archive.count; ++i) {
    if (std::strcmp(archive.names[static_cast<std::size_t>(i)], name) == 0) {
      index = i;
      break;
    }
  }
  if (index < 0) return STATUS_NOT_FOUND;
  const auto i = static_cast<std::size_t>(index);

  // An empty entry has nothing to verify (a length of 0 would mean "to the end of the file").
  uint64_t count = 0;
  uint32_t sum = 0;
  if (archive.sizes[i] > 0) {
    int32_t status = archiveChecksum(archive.file, archive.offsets[i], archive.sizes[i], &count, &sum,
                                     archive.rotation, archive.evenMix, archive.oddMix);
    if (status != STATUS_OK) return status;
  }
  // This also catches an entry that reaches past the end of the file, since fewer bytes than its
  // size were then summed.
  if (count != archive.sizes[i] || sum != archive.checksums[i]) return STATUS_BAD_FORMAT;
  // Summing has left the position behind the entry, so it is put back to the entry's first byte.
  if (fileSeek(archive.file, SEEK_FROM_START, archive.offsets[i]) != 0) return STATUS_READ_FAILED;
  if (out) *out = archive.file;
  if (size) *size = archive.sizes[i];
  return STATUS_OK;
}

// Can be called again on a closed archive, because the handle is set to INVALID_FILE after the
// first time. openArchive and the destructor rely on that.
void closeArchive(DataArchive& archive) {
  if (archive.file != INVALID_FILE) fileClose(archive.file);
  archive.file = INVALID_FILE;
  archive.rotation = ARCHIVE_ROTATION;
  archive.evenMix = ARCHIVE_EVEN_MIX;
  archive.oddMix = ARCHIVE_ODD_MIX;
  archive.count = 0;
  // Give the memory back rather than only emptying the containers.
  std::vector<uint8_t>().swap(archive.header);
  std::vector<uint32_t>().swap(archive.offsets);
  std::vector<uint32_t>().swap(archive.sizes);
  std::vector<uint32_t>().swap(archive.checksums);
  std::vector<const char*>().swap(archive.names);
}

// Goes over the entries twice before the data is added: first to check names and add up sizes,
// then to fill in the directory, whose offsets need the finished header length.
int32_t packArchive(std::span<const ArchiveSource> entries, std::vector<uint8_t>& out) {
  out.clear();
  uint64_t headerLength = ARCHIVE_FIXED_HEADER;
  uint64_t total = 0;
  std::set<std::string> seen;
  try {
    for (const ArchiveSource& e : entries) {
      // findEntry would only ever reach the first of two equal names, so a repeated one is
      // refused.
      if (e.name.empty() || !seen.insert(e.name).second) return STATUS_BAD_PARAMETER;
      for (char c : e.name)
        if (c < 0x20 || c > 0x7E) return STATUS_BAD_PARAMETER;
      headerLength += ARCHIVE_ENTRY_FIXED + e.name.size() + 1;
      total += e.data.size();
    }
    // The game checks the archive's size as a signed 32-bit number.
    total += headerLength;
    // This limit also makes the casts to 32 bits below lossless.
    if (total > static_cast<uint64_t>(INT32_MAX)) return STATUS_BAD_PARAMETER;

    // The zero fill supplies each name's terminator, which the copying below skips over.
    out.assign(static_cast<std::size_t>(headerLength), 0);
    std::memcpy(out.data(), ARCHIVE_MAGIC, 4);
    writeBe32(out.data() + 8, static_cast<uint32_t>(entries.size()));
    std::size_t at = ARCHIVE_FIXED_HEADER;
    // The data starts right behind the header: with a header of 100 bytes and entries of 30 and
    // 50, the offsets are 100 and 130.
    auto offset = static_cast<uint32_t>(headerLength);
    for (const ArchiveSource& e : entries) {
      ArchiveSum sum;
      sum.add(e.data);
      writeBe32(out.data() + at, offset);
      writeBe32(out.data() + at + 4, static_cast<uint32_t>(e.data.size()));
      writeBe32(out.data() + at + 8, sum.sum);
      at += ARCHIVE_ENTRY_FIXED;
      std::memcpy(out.data() + at, e.name.data(), e.name.size());
      at += e.name.size() + 1;
      offset += static_cast<uint32_t>(e.data.size());
    }
    // Reserving the full size lets the data be appended without moving the buffer again. The order
    // must be that of the loop above, or the offsets would not match.
    out.reserve(static_cast<std::size_t>(total));
    for (const ArchiveSource& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  } catch (const std::bad_alloc&) {
    out.clear();
    return STATUS_NO_MEMORY;
  }
  return STATUS_OK;
}

}  // namespace zev
