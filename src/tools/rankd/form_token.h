#pragma once
// Tokens that tie an entry form to the browser that loaded it: the browser holds a random
// session value in a cookie (SameSite=Strict, so another site's page cannot send it along), and
// the form carries a keyed hash of that value and the time the form was made. A form sent from
// anywhere else, or one older than FORM_TOKEN_LIFETIME, is refused.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zev::rankd {

constexpr int64_t FORM_TOKEN_LIFETIME = 2 * 3600;  // seconds
constexpr size_t FORM_KEY_SIZE = 32;

using FormKey = std::array<uint8_t, FORM_KEY_SIZE>;

// Two lower-case hexadecimal digits a byte.
std::string hexDigits(const uint8_t* bytes, size_t size);

// Random bytes from the kernel; false only when it has none to give.
bool randomBytes(uint8_t* out, size_t size);

// A fresh key for one server process, or the key in a file shared by several servers (at least
// FORM_KEY_SIZE bytes, readable by its owner alone). 0, or -1 with `error`.
int32_t newFormKey(FormKey& key);
int32_t readFormKey(const std::string& path, FormKey& key, std::string& error);

// 32 hex digits of fresh randomness, for the session cookie.
std::string newSessionValue();

// A session value as the cookie must carry it.
bool isSessionValue(std::string_view value);

// 64 hex digits: HMAC-SHA256 of `text` under `key`, for `purpose` alone (the same key and text
// for another purpose give another hash).
std::string keyedHash(const FormKey& key, std::string_view purpose, std::string_view text);

std::string makeFormToken(const FormKey& key, std::string_view session, int64_t now);
bool checkFormToken(const FormKey& key, std::string_view session, std::string_view token,
                    int64_t now);

}  // namespace zev::rankd
