#pragma once
// PNG files for the tools: indexed pictures with the game palette out, 8-bit indexed or grey
// pictures in (their values taken as palette indices).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zev::png {

struct Rgb {
  uint8_t red, green, blue;
};

struct IndexedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height values, row after row
};

// The game's fixed 256-colour palette, uncorrected.
std::array<Rgb, 256> gamePalette();

// Writes an 8-bit indexed PNG. Returns an empty string, or what went wrong.
std::string writeIndexed(const std::string& path, const IndexedImage& image,
                         const std::array<Rgb, 256>& palette);

// Reads an 8-bit indexed or 8-bit greyscale PNG (no alpha), keeping the stored values.
std::string readIndexed(const std::string& path, IndexedImage& image);

// A true-colour picture with alpha: width * height * 4 bytes, red, green, blue, alpha.
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Reads any PNG as 8-bit RGBA (a picture without alpha comes out opaque).
std::string readRgba(const std::string& path, RgbaImage& image);
// The same from the bytes of a PNG file in memory (a program resource).
std::string decodeRgba(std::span<const uint8_t> bytes, RgbaImage& image);

// Writes 8-bit RGBA.
std::string writeRgba(const std::string& path, const RgbaImage& image);

// Writes 8-bit RGB (for screenshots of true-colour sources).
std::string writeRgb(const std::string& path, int32_t width, int32_t height,
                     const std::vector<uint8_t>& rgb);

}  // namespace zev::png
