#pragma once
// JSON written straight into a string as it is made, without a document in memory: the site's
// answers for programs are lists of rows, and building a tree of maps per row only to print it
// cost most of their time.

#include <cstdint>
#include <string>
#include <string_view>

namespace zev::rankd {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The name of the next member of the object being written.
  JsonWriter& key(std::string_view name);

  // Text as UTF-8; a byte that is not part of UTF-8 becomes U+FFFD.
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(int64_t n);
  JsonWriter& value(uint64_t n);
  JsonWriter& value(int n) { return value(static_cast<int64_t>(n)); }
  JsonWriter& value(bool b);
  JsonWriter& null();

 private:
  void separate();

  std::string& out_;
  bool needsComma_ = false;
};

}  // namespace zev::rankd
