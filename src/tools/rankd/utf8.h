#pragma once
// UTF-8 as the site checks it: in the names players give and in what it writes back.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zev::rankd {

// One code point from text at `at`, which moves past it; -1 for a byte sequence that is not
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included), `at` then unmoved.
int32_t nextCodePoint(std::string_view text, size_t& at);

}  // namespace zev::rankd
