/*
 * Makes and checks the signed values behind the entry form, using OpenSSL's HMAC and the kernel's
 * random source. A value from newSessionValue goes into makeFormToken with the current time;
 * checkFormToken later computes the signature again from the session and the time written in the
 * token, so nothing has to be stored between the two calls. Both calls need the same key, filled
 * by newFormKey or readFormKey.
 */
#include "tools/rankd/form_token.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/status.h"

namespace zev::rankd {
namespace {

constexpr size_t SESSION_BYTES = 16;

// A line break separates session and time. No valid session value contains one, so two different
// pairs cannot give the same text.
std::string signature(const FormKey& key, std::string_view session, int64_t issued) {
  return keyedHash(key, "entry-form", std::string(session) + "\n" + std::to_string(issued));
}

}  // namespace

std::string hexDigits(const uint8_t* bytes, size_t size) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += DIGITS[bytes[i] >> 4];
    text += DIGITS[bytes[i] & 15];
  }
  return text;
}

std::string keyedHash(const FormKey& key, std::string_view purpose, std::string_view text) {
  std::string message = std::string(purpose) + "\n" + std::string(text);
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const uint8_t*>(message.data()), message.size(), digest, &length);
  return hexDigits(digest, length);
}

bool randomBytes(uint8_t* out, size_t size) {
  // getrandom may deliver fewer bytes than asked for, so the loop goes on behind what came; a call
  // interrupted by a signal is repeated.
  while (size > 0) {
    ssize_t n = getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int32_t newFormKey(FormKey& key) {
  return randomBytes(key.data(), key.size()) ? STATUS_OK : STATUS_FAILED;
}

int32_t readFormKey(const std::string& path, FormKey& key, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return STATUS_FAILED;
  }
  // Checked on the open descriptor, not on the path, so the permissions belong to the very file
  // that is read below.
  struct stat info;
  if (fstat(fd, &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    error = path + ": the key file must be readable by its owner alone (chmod 600)";
    return STATUS_FAILED;
  }
  size_t got = 0;
  // Only the first 32 bytes of a longer file count. A shorter one fails, with the key already
  // partly overwritten.
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got < key.size()) {
    error = path + ": a key file needs at least " + std::to_string(key.size()) + " bytes";
    return STATUS_FAILED;
  }
  return STATUS_OK;
}

// Empty when no randomness could be had; isSessionValue refuses that value.
std::string newSessionValue() {
  uint8_t bytes[SESSION_BYTES];
  if (!randomBytes(bytes, sizeof bytes)) return "";
  return hexDigits(bytes, sizeof bytes);
}

bool isSessionValue(std::string_view value) {
  if (value.size() != 2 * SESSION_BYTES) return false;
  for (char c : value) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string makeFormToken(const FormKey& key, std::string_view session, int64_t now) {
  return std::to_string(now) + "." + signature(key, session, now);
}

bool checkFormToken(const FormKey& key, std::string_view session, std::string_view token,
                    int64_t now) {
  if (!isSessionValue(session)) return false;
  size_t dot = token.find('.');
  // With at most 12 digits the number below stays under 10^12 and cannot overflow. A token made at
  // 1700000000 has its dot at 10.
  if (dot == std::string_view::npos || dot == 0 || dot > 12) return false;
  int64_t issued = 0;
  for (char c : token.substr(0, dot)) {
    if (c < '0' || c > '9') return false;
    issued = issued * 10 + (c - '0');
  }
  // A little slack for a clock that steps back between making the form and sending it.
  if (issued > now + 60 || now - issued > FORM_TOKEN_LIFETIME) return false;
  std::string expected = signature(key, session, issued);
  std::string_view given = token.substr(dot + 1);
  // The sizes are compared first because CRYPTO_memcmp reads expected.size() bytes of both. Its
  // running time does not tell where they differ.
  return given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace zev::rankd
