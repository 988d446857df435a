#include "tools/data/icon_scale.h"

#include <algorithm>
#include <vector>

namespace zev::data {
namespace {

struct Share {
  int32_t from;    // source pixel
  int64_t weight;  // the length of it that the new pixel covers, in 1/size of a source pixel
};

// Source pixel i spans [i * size, (i + 1) * size), new pixel j spans [j * from, (j + 1) * from),
// both in units of 1/size of a source pixel; each new pixel's weights add up to from.
std::vector<std::vector<Share>> shares(int32_t from, int32_t size) {
  std::vector<std::vector<Share>> table(static_cast<std::size_t>(size));
  for (int32_t j = 0; j < size; ++j) {
    const int64_t begin = int64_t{j} * from, end = begin + from;
    for (int32_t i = static_cast<int32_t>(begin / size); i < from && int64_t{i} * size < end; ++i) {
      const int64_t low = std::max<int64_t>(begin, int64_t{i} * size);
      const int64_t high = std::min<int64_t>(end, int64_t{i + 1} * size);
      if (high > low) table[static_cast<std::size_t>(j)].push_back({i, high - low});
    }
  }
  return table;
}

int64_t rounded(int64_t value, int64_t divisor) { return (value + divisor / 2) / divisor; }

}  // namespace

std::string scaleIcon(const png::RgbaImage& icon, int32_t size, png::RgbaImage& out) {
  const int32_t from = icon.width;
  if (from < 1 || icon.height != from || icon.pixels.size() != static_cast<std::size_t>(from) * from * 4)
    return "the icon is not square";
  if (size < 1 || (size > from && size % from != 0))
    return "a size above the icon's " + std::to_string(from) + " pixels must be a whole multiple of it";
  out.width = out.height = size;
  out.pixels.assign(static_cast<std::size_t>(size) * size * 4, 0);
  auto source = [&](int32_t x, int32_t y) { return &icon.pixels[(static_cast<std::size_t>(y) * from + x) * 4]; };
  if (size >= from) {
    const int32_t factor = size / from;
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        const uint8_t* p = source(x / factor, y / factor);
        std::copy(p, p + 4, &out.pixels[(static_cast<std::size_t>(y) * size + x) * 4]);
      }
    return {};
  }
  const auto table = shares(from, size);
  const int64_t area = int64_t{from} * from;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      int64_t alpha = 0, colour[3] = {0, 0, 0};
      for (const Share& row : table[static_cast<std::size_t>(y)])
        for (const Share& column : table[static_cast<std::size_t>(x)]) {
          const uint8_t* p = source(column.from, row.from);
          const int64_t w = row.weight * column.weight * p[3];
          alpha += w;
          for (int c = 0; c < 3; ++c) colour[c] += w * p[c];
        }
      uint8_t* q = &out.pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) q[c] = alpha ? static_cast<uint8_t>(rounded(colour[c], alpha)) : 0;
      q[3] = static_cast<uint8_t>(rounded(alpha, area));
    }
  return {};
}

}  // namespace zev::data
