#pragma once
// The chunk readers of the song container (internal to the loader and its tests).

#include <cstdint>
#include <span>

#include "music/song.h"

namespace zev {

constexpr int32_t DICTIONARY_SIZE = 255;
constexpr uint32_t DICTIONARY_SIGNATURE = 0x50435430;

struct ChunkContext {
  Song* song = nullptr;
  // Event codes of the compact pattern form; entries past dictionaryCount may not be used.
  int32_t dictionary[DICTIONARY_SIZE] = {};
  int32_t dictionaryCount = 0;
};

// Runs the reader of one chunk; unknown identifiers are skipped. 0 or a status.
int32_t readChunk(ChunkContext& context, const uint8_t id[4], std::span<const uint8_t> payload);

// After the last chunk: checks what the chunks left, resolves the instruments' references and
// adds the guard values to every sample. 0, STATUS_BAD_PARAMETER or STATUS_NO_MEMORY.
int32_t finishSong(Song& song);

// Pattern decoders: fill records (at most capacity) and report how many were written.
int32_t decodeCompactPattern(std::span<const uint8_t> data, const ChunkContext& context,
                             SongEvent* records, int32_t capacity, int32_t& written);
int32_t decodePackedPattern(std::span<const uint8_t> data, SongEvent* records, int32_t capacity,
                            int32_t& written);
// Unpacks the byte stream of the packed form into out (at most capacity bytes).
int32_t unpackPatternBytes(std::span<const uint8_t> data, uint8_t* out, std::size_t capacity,
                           std::size_t& written);

}  // namespace zev
