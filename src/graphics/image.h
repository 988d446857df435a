#pragma once
// Image files (".pxl"): the signature "Pxlr", a 32-bit big-endian payload length and the payload.
// The payload skips 4 bytes, then holds tagged chunks: IINF (width, height, run mode), optional
// MGIN (a fill colour and four margins) and one pixel chunk for the inner area: PIX1 (run-length,
// row order), PIX5 (run-length, serpentine order) or PIXA (back-references, serpentine order).
// The reader never reads past the payload and never writes outside the inner area or its buffer.

#include <cstdint>

#include "files/file_layer.h"
#include "graphics/bitmap.h"

namespace zev {

constexpr uint8_t IMAGE_SIGNATURE[4] = {0x50, 0x78, 0x6C, 0x72};  // "Pxlr"
constexpr uint32_t IMAGE_PAYLOAD_SKIP = 4;  // bytes at the start of the payload that are not read
constexpr uint32_t IMAGE_CHUNK_HEADER = 8;  // tag and data length
constexpr uint32_t IMAGE_INFO_SIZE = 6;     // IINF: width, height, run mode
// A run mode at or above this (low 9 bits) codes runs as doubled bytes instead of an escape byte.
constexpr uint32_t IMAGE_RUN_DOUBLED = 256;
constexpr uint32_t IMAGE_RUN_MODE_MASK = 0x1FF;

// The largest pictures a bitmap holds: its rows, padded to a multiple of 4 bytes, and their
// count are 16-bit signed numbers.
constexpr uint32_t IMAGE_MAX_WIDTH = 32764;
constexpr uint32_t IMAGE_MAX_HEIGHT = 32767;

constexpr uint8_t PIXA_LITERAL = 0x00;
constexpr uint8_t PIXA_RUN = 0x80;

struct Margins {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Reads one image file from file, positioned at its first byte, and stores a new bitmap (mask
// filled with 255) in out. 0; STATUS_READ_FAILED the file ends early; STATUS_BAD_FORMAT wrong
// signature; STATUS_NO_MEMORY out of memory; or what parseImage returns. Nothing is stored in out
// on failure.
int32_t loadImage(Bitmap** out, FileHandle file);

// Builds the bitmap from a payload in memory. 0; STATUS_READ_FAILED a chunk or the pixel data ends
// early; STATUS_NOT_FOUND IINF or every pixel chunk is missing; STATUS_BAD_PARAMETER a width or
// height of 0 or above IMAGE_MAX_WIDTH or IMAGE_MAX_HEIGHT; STATUS_NO_MEMORY out of memory;
// STATUS_BAD_FORMAT a margin wider than its side of the picture, or pixel data that points before
// its start or beyond the picture.
int32_t parseImage(Bitmap** out, const uint8_t* payload, uint32_t length);

// Stores in out the payload position of the first chunk with this tag. STATUS_NO_PLACE when out is
// none, STATUS_READ_FAILED for a payload shorter than 12 bytes, STATUS_NOT_FOUND when no chunk
// whose header lies inside has the tag.
int32_t findChunk(const uint8_t* payload, uint32_t length, const char tag[4], uint32_t* out);

// Reads a big-endian base-128 number (a set high bit means another byte follows) that must end
// before end. Returns the bytes read, or 0 when it runs into end. Values beyond 32 bits read as
// 0xFFFFFFFF.
uint32_t readVarint(const uint8_t* bytes, const uint8_t* end, uint32_t* out);

}  // namespace zev
