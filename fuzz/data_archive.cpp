// The data archive's directory, entry checks and the image loader behind them, on arbitrary files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/endian.h"
#include "files/data_archive.h"
#include "fuzz/scratch_file.h"
#include "graphics/bitmap.h"
#include "graphics/image.h"

namespace {

using zev::fuzz::scratchFile;
using zev::fuzz::writeScratch;

// Entries are handed to the image loader, as the game does, unless they claim a picture of many
// megapixels: valid, but slow to decode and no different a path.
bool smallPicture(const uint8_t* entry, uint32_t size) {
  if (size < 8) return true;
  const uint32_t length = std::min(size - 8, zev::readBe32(entry + 4));
  uint32_t at = 0;
  if (zev::findChunk(entry + 8, length, "IINF", &at) != 0 || length - at - 8 < 6) return true;
  return uint32_t{zev::readBe16(entry + 8 + at + 8)} * zev::readBe16(entry + 8 + at + 10) <= (1u << 20);
}

void lookUp(zev::DataArchive& archive, const char* name, size_t fileSize) {
  zev::FileHandle file = zev::INVALID_FILE;
  uint32_t size = 0;
  if (zev::findEntry(archive, name, &file, &size) != 0) return;
  const int64_t start = zev::fileTell(file);
  // What the loader will read, which is not bounded by the entry's size.
  std::vector<uint8_t> entry(fileSize);
  entry.resize(zev::fileRead(file, static_cast<uint32_t>(entry.size()), entry.data()));
  if (!smallPicture(entry.data(), static_cast<uint32_t>(entry.size()))) return;
  zev::fileSeek(file, zev::SEEK_FROM_START, start);
  zev::Bitmap* image = nullptr;
  if (zev::loadImage(&image, file) == 0) zev::freeBitmap(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20) || !writeScratch(data, size)) return 0;
  const char* path = scratchFile();
  zev::DataArchive archive;
  if (zev::openArchive(archive, path, 0, 0, 0, 0, 0) == 0) {
    // Every name in the directory (the first few) and some that may be missing.
    for (int32_t i = 0; i < archive.count && i < 8; ++i) {
      const std::string name = archive.names[static_cast<size_t>(i)];
      lookUp(archive, name.c_str(), size);
    }
    for (const char* name : {"chartable.pxl", "l00.pxl", "s01.csf", ""}) lookUp(archive, name, size);
  }
  // The whole-file check, once with the file's own sum and size.
  zev::ArchiveSum sum;
  sum.add({data, size});
  zev::openArchive(archive, path, 0, 0, 0, static_cast<int32_t>(size), sum.sum);
  zev::closeArchive(archive);
  return 0;
}
