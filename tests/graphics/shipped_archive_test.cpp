// The data archive the build packs next to the programs: it verifies against the constants the
// game is built with, and every font and layer image in it loads the way the boot loads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/data_archive.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/image.h"

namespace zev {
namespace {

const std::string ARCHIVE = std::string(ZEV_BINARY_DIR) + "/zev.dat";
const std::string CONSTANTS = std::string(ZEV_BINARY_DIR) + "/generated/archive_constants.h";

// Reads a number that follows "NAME = " in the generated header.
bool constant(const std::string& text, const std::string& name, uint64_t& value) {
  const std::string::size_type at = text.find(name + " = ");
  if (at == std::string::npos) return false;
  value = std::stoull(text.substr(at + name.size() + 3), nullptr, 0);
  return true;
}

class ShippedArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(ARCHIVE)) GTEST_SKIP() << "no " << ARCHIVE << " built";
    const int32_t status = openArchive(archive, ARCHIVE.c_str(), 0, 0, 0, 0, 0);
    if (status != 0 && archiveHasNoEntries()) GTEST_SKIP() << "the archive has no content yet";
    ASSERT_EQ(status, 0);
  }

  static bool archiveHasNoEntries() {
    std::ifstream in(ARCHIVE, std::ios::binary);
    char head[12] = {};
    in.read(head, 12);
    return in.gcount() == 12 && head[8] == 0 && head[9] == 0 && head[10] == 0 && head[11] == 0;
  }

  DataArchive archive;
};

TEST_F(ShippedArchive, MatchesTheConstantsTheGameIsBuiltWith) {
  std::ifstream in(CONSTANTS);
  std::stringstream text;
  text << in.rdbuf();
  uint64_t size = 0, sum = 0;
  ASSERT_TRUE(constant(text.str(), "ARCHIVE_EXPECTED_SIZE", size)) << text.str();
  ASSERT_TRUE(constant(text.str(), "ARCHIVE_EXPECTED_CHECKSUM", sum)) << text.str();
  EXPECT_EQ(size, std::filesystem::file_size(ARCHIVE));
  EXPECT_EQ(openArchive(archive, ARCHIVE.c_str(), 0, 0, 0, static_cast<int32_t>(size), static_cast<uint32_t>(sum)), 0);
}

TEST_F(ShippedArchive, EveryFontBuildsAsTheGameBuildsIt) {
  const struct {
    const char* entry;
    int size;
  } fonts[] = {{"chartable.pxl", 8}, {"10pt.pxl", 10}, {"12pt.pxl", 12}, {"14pt.pxl", 14},
               {"18pt.pxl", 18},     {"24pt.pxl", 24}, {"32pt.pxl", 32}, {"chartablev.pxl", 8}};
  for (const auto& f : fonts) {
    FileHandle file = INVALID_FILE;
    ASSERT_EQ(findEntry(archive, f.entry, &file), 0) << f.entry;
    Font font;
    ASSERT_EQ(createFont(font, file, 256, f.size, f.size, FONT_GRID), 0) << f.entry;
    EXPECT_EQ(font.glyphWidth, f.size);
    // A full grid of 16 cells a row is what the sheets are drawn as.
    Bitmap* target = nullptr;
    ASSERT_EQ(createBitmap(&target, 224, 288), 0);
    clearBitmap(target, 0);
    EXPECT_EQ(drawText(font, "0123", target, 0, 0, 255), 4 * f.size) << f.entry;
    freeBitmap(target);
  }
}

TEST_F(ShippedArchive, EveryLayerImageLoads) {
  for (int n = 0; n < 5; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "l%02d.pxl", n);
    FileHandle file = INVALID_FILE;
    ASSERT_EQ(findEntry(archive, name, &file), 0) << name;
    Bitmap* image = nullptr;
    ASSERT_EQ(loadImage(&image, file), 0) << name;
    invertPixels(image);
    maskFromKey(image, image->pixels[0]);
    EXPECT_EQ(image->mask[0], 0) << name;  // the corner's colour is transparent
    freeBitmap(image);
  }
}

}  // namespace
}  // namespace zev
