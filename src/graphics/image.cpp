/*
 * Turns an image file into a new bitmap. loadImage checks the signature and length and reads the
 * payload into memory, parseImage takes the size and run mode from it and creates the bitmap, and
 * decodePixels paints the margins and hands the inner area to a decoder. Chunks are looked up by
 * tag, so their order in the payload does not matter. The decoders write straight into the bitmap
 * and report a status; on failure parseImage frees it, and out is set as the last step of success.
 */
#include "graphics/image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/endian.h"
#include "common/status.h"

namespace zev {
namespace {

constexpr int32_t OK = STATUS_OK;
constexpr int32_t ENDED_EARLY = STATUS_READ_FAILED;
constexpr int32_t BAD_FORMAT = STATUS_BAD_FORMAT;
constexpr int32_t NOT_FOUND = STATUS_NOT_FOUND;

// The inner area that the pixel chunk codes, margins already limited to the picture.
struct Inner {
  int32_t left, top, width, height;  // width and height may be 0
};

// Run-length tokens of PIX1 and PIX5, in either the escape or the doubled form.
class RunTokens {
 public:
  RunTokens(const uint8_t* data, const uint8_t* end, bool doubled)
      : p_(data), end_(end), doubled_(doubled) {}

  // Must run once before next: the escape form opens with the byte that serves as escape value,
  // while the doubled form has no such byte and consumes nothing here.
  bool start() {
    if (doubled_) return true;
    if (p_ >= end_) return false;
    escape_ = *p_++;
    return true;
  }

  // Reads one token: a colour and how many positions it covers.
  bool next(uint8_t& colour, int64_t& length) {
    if (p_ >= end_) return false;
    const uint8_t b = *p_++;
    bool run;
    if (doubled_) {
      // A byte followed by its equal announces a run: 05 05 03 is colour 5 three times, while 05
      // 07 is a single 5 with 07 left for the next token. Two equal neighbours must therefore be
      // coded as a run of 2.
      run = p_ < end_ && *p_ == b;
      if (run) ++p_;
      colour = b;
    } else {
      // With escape FE, the bytes FE 05 03 give three pixels of 5. A single pixel of colour FE
      // needs FE FE 01, because a bare FE starts a run.
      run = b == escape_;
      if (run) {
        if (p_ >= end_) return false;
        colour = *p_++;
      } else {
        colour = b;
      }
    }
    if (!run) {
      length = 1;
      return true;
    }
    uint32_t n = 0;
    const uint32_t used = readVarint(p_, end_, &n);
    if (used == 0) return false;
    p_ += used;
    length = n;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool doubled_;
  uint8_t escape_ = 0;
};

int32_t decodeRuns(Bitmap* image, const Inner& in, bool serpentine, bool doubled,
                   const uint8_t* data, const uint8_t* end) {
  if (in.width == 0 || in.height == 0) return OK;
  RunTokens tokens(data, end, doubled);
  if (!tokens.start()) return ENDED_EARLY;
  // One counter for the whole chunk: a run goes on into the next row of the order.
  int64_t counter = 0;
  uint8_t colour = 0;
  for (int32_t y = in.top; y < in.top + in.height; ++y) {
    uint8_t* row = image->pixels + static_cast<std::ptrdiff_t>(y) * image->pitch + in.left;
    // The direction follows the row number in the whole picture, not in the inner area: with a top
    // margin of 1 the first coded row already runs right to left.
    const bool reversed = serpentine && (y & 1);
    int32_t done = 0;
    while (done < in.width) {
      if (counter < 1) {
        if (!tokens.next(colour, counter)) return ENDED_EARLY;
        if (counter < 1) {  // a run of 0 takes up one position and writes nothing
          ++done;
          continue;
        }
      }
      // The part of the run that fits in this row; the rest stays in counter. With a width of 4, a
      // run of 6 fills one row and 2 positions of the next. What is left after the last row is
      // dropped without an error.
      const auto k = static_cast<int32_t>(std::min<int64_t>(counter, in.width - done));
      // Reversed rows fill from the right edge: with width 10, done 3 and k 4 the span covers
      // columns 3 to 6, next to the finished 7 to 9.
      uint8_t* span = reversed ? row + (in.width - done - k) : row + done;
      std::memset(span, colour, static_cast<std::size_t>(k));
      done += k;
      counter -= k;
    }
  }
  return OK;
}

int32_t decodeBackReferences(Bitmap* image, const Inner& in, const uint8_t* p, const uint8_t* end) {
  const int64_t total = int64_t{in.width} * in.height;
  if (total == 0) return OK;
  // Pixels are first unpacked in coding order, because distances count back along the serpentine
  // path and across row ends.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<std::size_t>(total)]);
  if (!buffer) return STATUS_NO_MEMORY;
  uint8_t* out = buffer.get();
  int64_t at = 0;
  while (at < total) {
    if (p >= end) return ENDED_EARLY;
    const uint8_t first = *p;
    // Other first bytes begin a distance. In its shortest form a distance cannot begin with these
    // two: 00 would be distance 0, and 80 a leading group of zeros.
    if (first == PIXA_LITERAL || first == PIXA_RUN) {
      if (end - p < 2) return ENDED_EARLY;
      const uint8_t value = p[1];
      p += 2;
      uint32_t n = 1;
      if (first == PIXA_RUN) {
        const uint32_t used = readVarint(p, end, &n);
        if (used == 0) return ENDED_EARLY;
        p += used;
      }
      // Compared with the room left before memset writes. Unlike in decodeRuns, a run too long for
      // the picture is an error here.
      if (n > total - at) return BAD_FORMAT;
      std::memset(out + at, value, n);
      at += n;
    } else {
      uint32_t distance = 0;
      const uint32_t used = readVarint(p, end, &distance);
      if (used == 0) return ENDED_EARLY;
      p += used;
      if (p >= end) return ENDED_EARLY;
      const uint32_t n = *p++;
      // A distance may reach back to the first pixel but no further. With 7 9 written, distance 2
      // and count 5 append 7 9 7 9 7.
      if (distance == 0 || distance > at || n > total - at) return BAD_FORMAT;
      // One pixel at a time: a distance below the count repeats the last pixels.
      for (uint32_t i = 0; i < n; ++i, ++at) out[at] = out[at - distance];
    }
    // A token is followed by one plain pixel without a marker, as long as data and picture have
    // room: 00 05 07 gives the pixels 5 and 7.
    if (p < end && at < total) out[at++] = *p++;
  }
  const uint8_t* from = out;
  for (int32_t y = in.top; y < in.top + in.height; ++y) {
    uint8_t* row = image->pixels + static_cast<std::ptrdiff_t>(y) * image->pitch + in.left;
    if (y & 1) {
      for (int32_t x = 0; x < in.width; ++x) row[in.width - 1 - x] = from[x];
    } else {
      std::memcpy(row, from, static_cast<std::size_t>(in.width));
    }
    from += in.width;
  }
  return OK;
}

int32_t decodePixels(Bitmap* image, const uint8_t* payload, uint32_t length, uint32_t runMode) {
  const uint8_t* end = payload + length;
  Margins m;
  uint32_t at = 0;
  int32_t status = findChunk(payload, length, "MGIN", &at);
  if (status == OK) {
    const uint8_t* p = payload + at + IMAGE_CHUNK_HEADER;
    if (p >= end) return ENDED_EARLY;
    const uint8_t fill = *p++;
    uint32_t values[4];  // top, left, bottom, right
    for (uint32_t& v : values) {
      const uint32_t used = readVarint(p, end, &v);
      if (used == 0) return ENDED_EARLY;
      p += used;
    }
    const int32_t w = image->width, h = image->height;
    // A margin wider than the picture describes no picture: the data is damaged.
    const auto side = [](uint32_t v, int32_t most) { return v <= static_cast<uint32_t>(most); };
    // Checked while still unsigned, so that a saturated 0xFFFFFFFF is refused instead of turning
    // negative in the casts below.
    if (!side(values[0], h) || !side(values[1], w) || !side(values[2], h) || !side(values[3], w)) return BAD_FORMAT;
    m.top = static_cast<int32_t>(values[0]);
    m.left = static_cast<int32_t>(values[1]);
    m.bottom = static_cast<int32_t>(values[2]);
    m.right = static_cast<int32_t>(values[3]);
    fillRect(image, 0, 0, w, m.top, fill);
    fillRect(image, 0, h - m.bottom, w, h, fill);
    fillRect(image, 0, 0, m.left, h, fill);
    fillRect(image, w - m.right, 0, w, h, fill);
  } else if (status != NOT_FOUND) {
    return status;
  }
  // Each margin fits its side, but opposite ones may overlap: width 10 with 6 left and 6 right
  // gives -2, which becomes 0, an empty area that the decoders accept without reading data.
  const Inner in{m.left, m.top, std::max(0, image->width - m.left - m.right),
                 std::max(0, image->height - m.top - m.bottom)};

  const bool doubled = runMode >= IMAGE_RUN_DOUBLED;
  if (findChunk(payload, length, "PIX1", &at) == OK)
    return decodeRuns(image, in, false, doubled, payload + at + IMAGE_CHUNK_HEADER, end);
  if (findChunk(payload, length, "PIX5", &at) == OK)
    return decodeRuns(image, in, true, doubled, payload + at + IMAGE_CHUNK_HEADER, end);
  if (findChunk(payload, length, "PIXA", &at) == OK) {
    const uint8_t* data = payload + at + IMAGE_CHUNK_HEADER;
    const uint32_t size = readBe32(payload + at + 4);
    // Stops at the chunk's own length, or at the payload's end if that length claims more;
    // otherwise short data would run on into the next chunk.
    const uint8_t* stop = static_cast<uint32_t>(end - data) < size ? end : data + size;
    return decodeBackReferences(image, in, data, stop);
  }
  return NOT_FOUND;
}

}  // namespace

uint32_t readVarint(const uint8_t* bytes, const uint8_t* end, uint32_t* out) {
  if (!bytes || bytes >= end) return 0;
  const auto available = static_cast<std::size_t>(end - bytes);
  // One above the 32-bit range marks a number that is too large. Clamping at every step keeps the
  // shift inside 64 bits however many bytes follow. 81 00 reads as 1 * 128 + 0 = 128.
  constexpr uint64_t SATURATED = uint64_t{UINT32_MAX} + 1;
  uint64_t value = 0;
  std::size_t n = 0;
  for (;;) {
    if (n >= available) return 0;
    const uint8_t b = bytes[n++];
    value = std::min((value << 7) | (b & 0x7F), SATURATED);
    if (!(b & 0x80)) break;
  }
  if (out) *out = value >= SATURATED ? UINT32_MAX : static_cast<uint32_t>(value);
  return static_cast<uint32_t>(n);
}

int32_t findChunk(const uint8_t* payload, uint32_t length, const char tag[4], uint32_t* out) {
  if (!out) return STATUS_NO_PLACE;
  if (length < IMAGE_PAYLOAD_SKIP + IMAGE_CHUNK_HEADER) return ENDED_EARLY;
  // A 64-bit position, so that a chunk length near 2^32 steps beyond the payload and ends the walk
  // instead of wrapping back. Only the header is known to lie inside; callers must check the data
  // themselves.
  uint64_t p = IMAGE_PAYLOAD_SKIP;
  while (p + IMAGE_CHUNK_HEADER <= length) {
    if (std::memcmp(payload + p, tag, 4) == 0) {
      *out = static_cast<uint32_t>(p);
      return OK;
    }
    p += IMAGE_CHUNK_HEADER + uint64_t{readBe32(payload + p + 4)};
  }
  return NOT_FOUND;
}

int32_t parseImage(Bitmap** out, const uint8_t* payload, uint32_t length) {
  if (!out) return STATUS_NO_PLACE;
  uint32_t at = 0;
  int32_t status = findChunk(payload, length, "IINF", &at);
  if (status != OK) return status;
  // The subtraction cannot wrap, since findChunk returns only positions whose whole header lies
  // inside the payload.
  if (length - at - IMAGE_CHUNK_HEADER < IMAGE_INFO_SIZE) return ENDED_EARLY;
  const uint8_t* info = payload + at + IMAGE_CHUNK_HEADER;
  const uint16_t width = readBe16(info);
  const uint16_t height = readBe16(info + 2);
  const uint32_t runMode = readBe16(info + 4) & IMAGE_RUN_MODE_MASK;
  if (width < 1 || height < 1 || width > IMAGE_MAX_WIDTH || height > IMAGE_MAX_HEIGHT)
    return STATUS_BAD_PARAMETER;

  Bitmap* image = nullptr;
  status = createBitmap(&image, static_cast<int16_t>(width), static_cast<int16_t>(height));
  if (status != OK) return status;
  // Opaque until a mask is made for it; pixels the data does not reach are 0, not leftovers.
  fillMask(image, 255);
  clearBitmap(image, 0);
  status = decodePixels(image, payload, length, runMode);
  if (status != OK) {
    freeBitmap(image);
    return status;
  }
  *out = image;
  return OK;
}

int32_t loadImage(Bitmap** out, FileHandle file) {
  if (!out) return STATUS_NO_PLACE;
  uint8_t head[8];
  if (fileRead(file, 4, head) != 4) return ENDED_EARLY;
  if (std::memcmp(head, IMAGE_SIGNATURE, 4) != 0) return BAD_FORMAT;
  if (fileRead(file, 4, head + 4) != 4) return ENDED_EARLY;
  const uint32_t length = readBe32(head + 4);

  // A length beyond what the file still holds is refused before it is allocated.
  const int64_t here = fileTell(file);
  // The size is found by going to the end and back; if that cannot be done, the read below
  // decides. With 100 bytes in the file and 8 read, a length of 93 is refused.
  if (here >= 0 && fileSeek(file, SEEK_FROM_END, 0) == 0) {
    const int64_t size = fileTell(file);
    if (fileSeek(file, SEEK_FROM_START, here) != 0) return ENDED_EARLY;
    if (size >= 0 && size - here < int64_t{length}) return ENDED_EARLY;
  }
  std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[length ? length : 1]);
  if (!payload) return STATUS_NO_MEMORY;
  if (fileRead(file, length, payload.get()) != length || file.status != 0) return ENDED_EARLY;
  return parseImage(out, payload.get(), length);
}

}  // namespace zev
