/*
 * Appends JSON to the caller's string as the calls come, with a single flag in place of a stack of
 * open containers. Values and opening brackets go through separate(), which writes a comma when
 * the flag is set. Opening a container or finishing a key clears it; closing a container sets it,
 * since that container is itself an element of its parent. The caller keeps begin and end calls
 * paired.
 */
#include "tools/rankd/json_writer.h"

#include <charconv>

#include "tools/rankd/utf8.h"

namespace zev::rankd {
void JsonWriter::separate() {
  if (needsComma_) out_ += ',';
  needsComma_ = true;
}

JsonWriter& JsonWriter::beginObject() {
  separate();
  out_ += '{';
  needsComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_ += '}';
  needsComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  separate();
  out_ += '[';
  needsComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_ += ']';
  needsComma_ = true;
  return *this;
}

// The name is escaped like any text and takes the comma before the member; clearing the flag keeps
// one out after the colon.
JsonWriter& JsonWriter::key(std::string_view name) {
  value(name);
  out_ += ':';
  needsComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  static const char HEX[] = "0123456789abcdef";
  separate();
  out_ += '"';
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<uint8_t>(c);
    if (u >= 0x80) {
      const size_t from = i;
      // Decoding moves i past the whole sequence. On failure i returns to one byte after the
      // start, so a valid character right behind a bad byte survives.
      if (nextCodePoint(text, i) < 0) {
        out_ += "\xEF\xBF\xBD";
        i = from + 1;
      } else {
        out_.append(text.substr(from, i - from));
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (u < 0x20) {
          out_ += "\\u00";
          out_ += HEX[u >> 4];
          out_ += HEX[u & 15];
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::value(int64_t n) {
  separate();
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  return *this;
}

JsonWriter& JsonWriter::value(uint64_t n) {
  separate();
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  return *this;
}

JsonWriter& JsonWriter::value(bool b) {
  separate();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}

}  // namespace zev::rankd
