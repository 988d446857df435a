/*
 * Turns pictures in memory into PNG files and back through libpng, and builds a fixed palette. The
 * file writers check the picture's size and hand it to write; the file readers give read a
 * callback that inspects the header and asks for conversions. decodeRgba takes bytes instead and
 * uses libpng's simplified interface, which reports errors by return value. Where a function
 * returns a string, an empty one means success and any other says what went wrong.
 */
#include "png/png_io.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <png.h>

namespace zev::png {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; keep every libpng call inside these functions.
std::string write(const std::string& path, int32_t width, int32_t height, int colourType,
                  const uint8_t* rows, std::size_t stride, const std::array<Rgb, 256>* palette) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot create " + path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info stands for either creation failing; the destroy call accepts a png that is itself
  // null.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  // Built before setjmp, so that an error jump passes over no constructor and the vector is freed
  // on both ways out.
  std::vector<png_bytep> pointers(static_cast<std::size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    pointers[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rows + stride * static_cast<std::size_t>(y));
  png_color colours[256];
  // An error in a libpng call below resumes here with a nonzero result; returning normally from
  // this point lets the destructor of file close it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "cannot write " + path;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    for (int i = 0; i < 256; ++i) colours[i] = {(*palette)[i].red, (*palette)[i].green, (*palette)[i].blue};
    png_set_PLTE(png, info, colours, 256);
  }
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

// Reads path into pixels, channels bytes a pixel, once accept has taken the header and set up
// libpng's conversions to that layout; a file it does not take is refused with `refusal`.
std::string read(const std::string& path, int channels, int32_t& width, int32_t& height,
                 std::vector<uint8_t>& pixels, const std::function<bool(png_structp, png_infop)>& accept,
                 const char* refusal) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot open " + path;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "out of memory";
  }
  std::vector<png_bytep> pointers;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "damaged PNG file " + path;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  // The limit keeps both sides within int32_t and the largest buffer, 32767 * 32767 * 4 =
  // 4294705156 bytes, below 2^32. A picture over it never reaches accept.
  const bool tooLarge = w > 32767 || h > 32767;
  if (tooLarge || !accept(png, info)) {
    png_destroy_read_struct(&png, &info, nullptr);
    // Made only now: nothing that libpng could jump over may live across its calls.
    return path + (tooLarge ? ": picture too large" : refusal);
  }
  // Puts the conversions that accept asked for into effect, so it must follow accept and precede
  // the reading of rows; accept has to make each row come out as w * channels bytes.
  png_read_update_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  pixels.assign(stride * h, 0);
  pointers.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) pointers[y] = pixels.data() + stride * y;
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return {};
}

}  // namespace

// Entries 1 to 40 are four ramps of ten: grey, blue, green, red. Entries 41 to 255 are a 6 * 6 * 6
// colour cube with levels 51 apart, and the ramps hold the multiples of 17 that lie between those
// levels. For r = 1, g = 2, b = 3 the index is 40 + 36 + 12 + 3 = 91 and the colour 51, 102, 153.
// Entry 0 stays black.
std::array<Rgb, 256> gamePalette() {
  static const uint8_t ramp[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};
  std::array<Rgb, 256> p{};
  for (int i = 0; i < 10; ++i) {
    p[1 + i] = {ramp[i], ramp[i], ramp[i]};
    p[11 + i] = {0, 0, ramp[i]};
    p[21 + i] = {0, ramp[i], 0};
    p[31 + i] = {ramp[i], 0, 0};
  }
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        int index = 40 + 36 * r + 6 * g + b;
        // The cube's black corner would land on 40, which already holds the last red of the ramp,
        // 238.
        if (index > 40)
          p[static_cast<std::size_t>(index)] = {static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                                                static_cast<uint8_t>(51 * b)};
      }
  return p;
}

std::string writeIndexed(const std::string& path, const IndexedImage& image, const std::array<Rgb, 256>& palette) {
  // Sides below 1 are refused first, so the casts never see a negative number; the exact size then
  // keeps write's row pointers within pixels.
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return "bad image size";
  return write(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, image.pixels.data(),
               static_cast<std::size_t>(image.width), &palette);
}

std::string writeRgb(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
  if (width < 1 || height < 1 || rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
    return "bad image size";
  return write(path, width, height, PNG_COLOR_TYPE_RGB, rgb.data(), static_cast<std::size_t>(width) * 3, nullptr);
}

std::string writeRgba(const std::string& path, const RgbaImage& image) {
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return "bad image size";
  return write(path, image.width, image.height, PNG_COLOR_TYPE_RGBA, image.pixels.data(),
               static_cast<std::size_t>(image.width) * 4, nullptr);
}

std::string readRgba(const std::string& path, RgbaImage& image) {
  return read(path, 4, image.width, image.height, image.pixels, [](png_structp png, png_infop info) {
    const int type = png_get_color_type(png, info);
    // Palette entries become RGB, small grey samples become 8 bits, and a transparency chunk
    // becomes real alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    return true;
  }, "");
}

std::string decodeRgba(std::span<const uint8_t> bytes, RgbaImage& image) {
  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  if (bytes.empty() || !png_image_begin_read_from_memory(&decoded, bytes.data(), bytes.size())) return "not a PNG file";
  if (decoded.width > 32767 || decoded.height > 32767) {
    png_image_free(&decoded);
    return "picture too large";
  }
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  decoded.format = PNG_FORMAT_RGBA;
  // Decoded into a local buffer, so a damaged file leaves image as it was.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
  if (!png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&decoded);
    return "damaged PNG file";
  }
  image.width = static_cast<int32_t>(decoded.width);
  image.height = static_cast<int32_t>(decoded.height);
  image.pixels = std::move(pixels);
  return {};
}

std::string readIndexed(const std::string& path, IndexedImage& image) {
  return read(path, 1, image.width, image.height, image.pixels, [](png_structp png, png_infop info) {
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if ((type != PNG_COLOR_TYPE_PALETTE && type != PNG_COLOR_TYPE_GRAY) || depth > 8) return false;
    // Gives each 1, 2 or 4-bit sample its own byte without scaling: a 4-bit 15 stays 15 and still
    // works as an index.
    if (depth < 8) png_set_packing(png);
    return true;
  }, ": not an 8-bit indexed or greyscale PNG");
}

}  // namespace zev::png
