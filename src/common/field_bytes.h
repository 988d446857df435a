#pragma once
// Records written field by field as big-endian numbers of each field's own width, and read back
// with each field checked against its range. A format lists its fields once, in a template over
// the two, so that writing and reading can never disagree.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace zev {

struct FieldWriter {
  std::vector<uint8_t> out;

  // The range is the reader's; written as it is.
  template <class T>
  void num(const T& value, int64_t = 0, int64_t = 0, int64_t = 0) {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
    const uint64_t raw = static_cast<uint64_t>(value);
    for (std::size_t i = sizeof(T); i-- > 0;) out.push_back(static_cast<uint8_t>(raw >> (8 * i)));
  }
  void bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
};

struct FieldReader {
  std::span<const uint8_t> in;
  std::size_t at = 0;
  bool ok = true;      // every field so far was there and in its range
  bool ended = false;  // the bytes ran out

  // The next n bytes, or none once the bytes run out (ok and ended then turn).
  std::span<const uint8_t> take(std::size_t n) {
    if (!ok) return {};
    if (in.size() - at < n) {
      ok = false;
      ended = true;
      return {};
    }
    at += n;
    return in.subspan(at - n, n);
  }

  // A value from lo to hi, or extra (a sentinel outside the range).
  template <class T>
  void num(T& value, int64_t lo, int64_t hi) {
    num(value, lo, hi, lo);
  }
  template <class T>
  void num(T& value, int64_t lo, int64_t hi, int64_t extra) {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
    const std::span<const uint8_t> b = take(sizeof(T));
    if (b.empty()) return;
    uint64_t raw = 0;
    for (uint8_t byte : b) raw = raw << 8 | byte;
    int64_t v;
    if constexpr (std::is_same_v<T, bool> || !std::is_signed_v<T>)
      v = static_cast<int64_t>(raw);
    else
      v = static_cast<int64_t>(static_cast<T>(raw));
    if ((v < lo || v > hi) && v != extra) ok = false;
    value = static_cast<T>(v);
  }
  void bytes(std::span<uint8_t> b) {
    const std::span<const uint8_t> from = take(b.size());
    for (std::size_t i = 0; i < from.size(); ++i) b[i] = from[i];
  }
};

}  // namespace zev
