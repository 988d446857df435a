// Image files: encode an indexed PNG into a .pxl file, decode one back, describe one.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/status.h"
#include "files/file_layer.h"
#include "graphics/bitmap.h"
#include "graphics/image.h"
#include "graphics/image_encoder.h"
#include "png/png_io.h"
#include "tools/data/commands.h"

namespace zev::data {
namespace {

constexpr const char* ENCODE_USAGE =
    "image encode IN.png OUT.pxl [--coding pix1-escape|pix1-doubled|pix5|pixa|auto] "
    "[--margins auto|none] [--invert]";
constexpr const char* DECODE_USAGE = "image decode IN.pxl OUT.png [--mask OUT2.png]";
constexpr const char* INFO_USAGE = "image info IN.pxl";

int usage() {
  std::fprintf(stderr, "usage: zevdata %s\n       zevdata %s\n       zevdata %s\n", ENCODE_USAGE,
               DECODE_USAGE, INFO_USAGE);
  return 2;
}

// The same status codes as in the archive commands, worded for pictures: a bad parameter is a
// wrong picture size here, and not found is a missing chunk. Positive values are file layer
// errors.
std::string describe(int32_t status) {
  switch (status) {
    case STATUS_READ_FAILED:
      return "the image data ends early";
    case STATUS_NOT_FOUND:
      return "a required chunk is missing";
    case STATUS_BAD_PARAMETER:
      return "bad picture size";
    case STATUS_NO_MEMORY:
      return "out of memory";
    case STATUS_BAD_FORMAT:
      return "not an image file, or damaged pixel data";
    default:
      return status > 0 ? fileStatusReason(status) : "failed";
  }
}

int fail(const std::string& what, int32_t status) {
  std::fprintf(stderr, "zevdata: %s: %s (%" PRId32 ")\n", what.c_str(), describe(status).c_str(), status);
  return 1;
}

// Names must match exactly. On an unknown name coding keeps its value and the caller prints the
// message.
bool codingFromName(const std::string& name, ImageCoding& coding) {
  static const struct {
    const char* name;
    ImageCoding coding;
  } names[] = {{"pix1-escape", ImageCoding::PIX1_ESCAPE}, {"pix1-doubled", ImageCoding::PIX1_DOUBLED},
               {"pix5", ImageCoding::PIX5},               {"pix5-escape", ImageCoding::PIX5_ESCAPE},
               {"pix5-doubled", ImageCoding::PIX5_DOUBLED}, {"pixa", ImageCoding::PIXA},
               {"auto", ImageCoding::AUTO}};
  for (const auto& n : names) {
    if (name == n.name) {
      coding = n.coding;
      return true;
    }
  }
  return false;
}

// The two paths come first and options follow from the third argument on. All options are checked
// before the PNG is read.
int encode(const Args& args) {
  if (args.size() < 2) return usage();
  ImageEncoding options;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // An option that lacks its value fails the i + 1 test of its branch and ends up in the last
    // one, reported as unknown.
    if (args[i] == "--invert") {
      options.invert = true;
    } else if (args[i] == "--coding" && i + 1 < args.size()) {
      // The increment steps onto the value, so the loop does not take it for an option and the
      // message below names the value rather than "--coding".
      if (!codingFromName(args[++i], options.coding)) {
        std::fprintf(stderr, "zevdata: unknown coding '%s'\n", args[i].c_str());
        return 2;
      }
    } else if (args[i] == "--margins" && i + 1 < args.size()) {
      const std::string& mode = args[++i];
      if (mode != "auto" && mode != "none") {
        std::fprintf(stderr, "zevdata: --margins takes auto or none, not '%s'\n", mode.c_str());
        return 2;
      }
      options.findMargins = mode == "auto";
    } else {
      std::fprintf(stderr, "zevdata: unknown option '%s'\n", args[i].c_str());
      return usage();
    }
  }
  png::IndexedImage picture;
  // The PNG functions report by text, where an empty string means success, unlike the status codes
  // used elsewhere here.
  const std::string error = png::readIndexed(args[0], picture);
  if (!error.empty()) {
    std::fprintf(stderr, "zevdata: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  int32_t status = encodeImage(picture.pixels.data(), picture.width, picture.height, options, bytes);
  if (status != STATUS_OK) return fail(args[0], status);
  status = replaceFileContents(args[1], bytes);
  return status == 0 ? 0 : fail(args[1], status);
}

// Loads through the same reader as the game.
int load(const std::string& path, Bitmap** image) {
  // On success the caller owns the bitmap and must pass it to freeBitmap. The file is closed
  // before the status is looked at, so neither outcome leaves it open.
  FileHandle file = fileOpen(path.c_str(), FILE_READ);
  if (file == INVALID_FILE) return fail(path, file.status);
  const int32_t status = loadImage(image, file);
  fileClose(file);
  return status == STATUS_OK ? 0 : fail(path, status);
}

// Copies row by row because rows lie pitch bytes apart while the PNG wants them packed. With width
// 5 and pitch 8, row 2 starts at byte 16 and gives 5 bytes. Works for the pixels and for the mask,
// which share the pitch.
png::IndexedImage planeOf(const Bitmap* image, const uint8_t* plane) {
  png::IndexedImage out;
  out.width = image->width;
  out.height = image->height;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * image->pitch;
    out.pixels.insert(out.pixels.end(), row, row + image->width);
  }
  return out;
}

int decode(const Args& args) {
  if (args.size() != 2 && !(args.size() == 4 && args[2] == "--mask")) return usage();
  Bitmap* image = nullptr;
  if (int rc = load(args[0], &image)) return rc;
  // The first error is kept: the mask is made and written only after the picture succeeded, and
  // both outcomes reach the one freeBitmap below.
  std::string error = png::writeIndexed(args[1], planeOf(image, image->pixels), png::gamePalette());
  if (error.empty() && args.size() == 4) {
    // The transparency the game gives a layer image: its top-left pixel's value is the key.
    maskFromKey(image, image->pixels[0]);
    std::array<png::Rgb, 256> greys;
    // Entry i is the grey (i, i, i), so a mask byte shows up in the PNG as its own brightness.
    for (int i = 0; i < 256; ++i) greys[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    error = png::writeIndexed(args[3], planeOf(image, image->mask), greys);
  }
  freeBitmap(image);
  if (!error.empty()) {
    std::fprintf(stderr, "zevdata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// Lists the chunks by walking their headers, then runs the real parser for the verdict. A damaged
// file therefore still shows its chunks up to the damage before the error appears.
int info(const Args& args) {
  if (args.size() != 1) return usage();
  std::vector<uint8_t> bytes;
  int32_t status = readWholeFile(args[0], bytes, uint64_t{1} << 32);
  if (status != 0) return fail(args[0], status);
  // The signature and the payload length take 8 bytes. This test must come before both reads and
  // before the subtraction below, which would wrap on a shorter file.
  if (bytes.size() < 8) return fail(args[0], STATUS_READ_FAILED);
  if (std::memcmp(bytes.data(), IMAGE_SIGNATURE, 4) != 0) return fail(args[0], STATUS_BAD_FORMAT);
  const uint32_t length = readBe32(bytes.data() + 4);
  // The payload may be shorter than the rest of the file but not longer; bytes after it are
  // ignored.
  if (bytes.size() - 8 < length) return fail(args[0], STATUS_READ_FAILED);
  const uint8_t* payload = bytes.data() + 8;
  std::printf("file %zu bytes, payload %" PRIu32 " bytes\n", bytes.size(), length);
  // p has 64 bits so that adding a 32-bit chunk size cannot wrap it back into the payload. A size
  // that points past the end simply stops the loop.
  for (uint64_t p = IMAGE_PAYLOAD_SKIP; p + IMAGE_CHUNK_HEADER <= length;) {
    const uint32_t size = readBe32(payload + p + 4);
    const char tag[5] = {static_cast<char>(payload[p]), static_cast<char>(payload[p + 1]),
                         static_cast<char>(payload[p + 2]), static_cast<char>(payload[p + 3]), 0};
    std::printf("chunk %-4s at %6" PRIu64 ", %" PRIu32 " bytes", tag, p, size);
    const uint8_t* data = payload + p + IMAGE_CHUNK_HEADER;
    // Counts to the end of the payload and not of the chunk, because the size in the header may
    // claim more than is there. The detail reads below rely on it.
    const uint64_t available = length - p - IMAGE_CHUNK_HEADER;
    if (std::strcmp(tag, "IINF") == 0 && available >= IMAGE_INFO_SIZE) {
      const uint32_t mode = readBe16(data + 4) & IMAGE_RUN_MODE_MASK;
      std::printf(": %u x %u, runs %s", readBe16(data), readBe16(data + 2),
                  mode >= IMAGE_RUN_DOUBLED ? "doubled" : "with escape byte");
    } else if (std::strcmp(tag, "MGIN") == 0 && available >= 1) {
      uint32_t v[4] = {};
      const uint8_t* q = data + 1;
      const uint8_t* end = payload + length;
      // The margins follow the fill byte as four varints in the order top, left, bottom, right.
      // Their lengths vary, so each return value moves q to the next one.
      for (uint32_t& x : v) q += readVarint(q, end, &x);
      std::printf(": fill %u, top %" PRIu32 " left %" PRIu32 " bottom %" PRIu32 " right %" PRIu32, data[0], v[0],
                  v[1], v[2], v[3]);
    }
    std::printf("\n");
    p += IMAGE_CHUNK_HEADER + uint64_t{size};
  }
  Bitmap* image = nullptr;
  // The walk above does not judge what it prints; this call decides the exit code.
  status = parseImage(&image, payload, length);
  if (status != STATUS_OK) return fail(args[0], status);
  freeBitmap(image);
  std::printf("decodes cleanly\n");
  return 0;
}

}  // namespace

// The subcommand word is removed first, so args[0] is the input path in each handler. The test for
// no arguments must precede this, as begin() + 1 would lie past the end.
int imageCommand(const Args& args) {
  if (args.empty()) return usage();
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "encode") return encode(rest);
  if (args[0] == "decode") return decode(rest);
  if (args[0] == "info") return info(rest);
  return usage();
}

}  // namespace zev::data
