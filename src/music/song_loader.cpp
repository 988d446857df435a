// Reads the song file: the tune index, then the chunked container. Every chunk is read whole
// into memory and decoded from there, so a damaged file can only be refused, never overrun.
#include <cstring>

#include "common/endian.h"
#include "common/memory.h"
#include "common/status.h"
#include "music/song.h"
#include "music/song_chunks.h"

namespace zev {

namespace {

// Three four-byte fields: the identifier, the big-endian size and a signed value that must not be
// above 0.
constexpr uint32_t CONTAINER_HEADER_BYTES = 12;
// A four-byte identifier and the big-endian length of the payload, which does not count these 8
// bytes.
constexpr uint32_t CHUNK_HEADER_BYTES = 8;

// Where the container's bytes come from: an open file or a block of memory.
struct Source {
  FileHandle file = INVALID_FILE;
  std::span<const uint8_t> bytes;
  bool memory = false;
  uint64_t position = 0;  // memory only
  uint64_t size = 0;      // bytes in the whole file
};

// 0, STATUS_READ_FAILED when the data ends early, or the file layer's status.
int32_t readExact(Source& source, uint32_t count, void* out) {
  if (source.memory) {
    // The position can already lie past the end, because loadSongBytes sets it without a check.
    // Testing that first keeps the subtraction from wrapping round to a huge remainder.
    if (source.position > source.bytes.size() || source.bytes.size() - source.position < count) {
      source.position = source.bytes.size();
      return STATUS_READ_FAILED;
    }
    // memcpy must not be given a null pointer even for zero bytes, and an empty span may have one.
    if (count > 0) std::memcpy(out, source.bytes.data() + source.position, count);
    source.position += count;
    return STATUS_OK;
  }
  uint32_t got = fileRead(source.file, count, out);
  if (got == count) return STATUS_OK;
  // A short read with no error status means the file simply ended.
  int32_t status = source.file.status;
  return status != 0 ? status : STATUS_READ_FAILED;
}

int64_t tell(Source& source) {
  if (source.memory) return static_cast<int64_t>(source.position);
  return fileTell(source.file);
}

int32_t loadContainer(Source& source, Song** out) {
  uint8_t header[CONTAINER_HEADER_BYTES];
  int32_t status = readExact(source, CONTAINER_HEADER_BYTES, header);
  if (status != STATUS_OK) return status;
  if (std::memcmp(header, "QRX3", 4) != 0) return STATUS_BAD_FORMAT;
  uint64_t end = uint64_t{readBe32(header + 4)} + 8;
  if (static_cast<int32_t>(readBe32(header + 8)) > 0) return STATUS_BAD_FORMAT;

  // The song belongs to this function until the end. Every later failure leaves the loop with a
  // status set, so the single exit below frees it and out stays untouched.
  Song* song = static_cast<Song*>(allocZeroed(sizeof(Song)));
  if (song == nullptr) return STATUS_NO_MEMORY;
  // One context serves the whole container, so what one chunk stores in it is there for the chunks
  // that follow.
  ChunkContext context;
  context.song = song;

  for (;;) {
    int64_t position = tell(source);
    if (position < 0) {
      status = source.file.status != 0 ? source.file.status : STATUS_READ_FAILED;
      break;
    }
    // The normal way out, with status still STATUS_OK. If the file stops before end, the next
    // header read fails and the whole song is refused.
    if (static_cast<uint64_t>(position) >= end) break;
    uint8_t chunkHeader[CHUNK_HEADER_BYTES];
    status = readExact(source, CHUNK_HEADER_BYTES, chunkHeader);
    if (status != STATUS_OK) break;
    uint32_t payloadBytes = readBe32(chunkHeader + 4);
    // A payload longer than the rest of the file could never be read; refuse it before
    // allocating room for it.
    uint64_t here = static_cast<uint64_t>(position) + CHUNK_HEADER_BYTES;
    // With a size of 100 and a chunk at 80, here is 88 and 12 bytes remain: a payload of 12
    // passes, 13 is refused. The first test keeps the subtraction from wrapping.
    if (here > source.size || source.size - here < payloadBytes) {
      status = STATUS_READ_FAILED;
      break;
    }
    auto* payload = static_cast<uint8_t*>(allocZeroed(payloadBytes));
    if (payload == nullptr) {
      status = STATUS_NO_MEMORY;
      break;
    }
    status = readExact(source, payloadBytes, payload);
    if (status == STATUS_OK) {
      status = readChunk(context, chunkHeader, std::span<const uint8_t>(payload, payloadBytes));
    }
    // Freed whether or not the reader succeeded, so a chunk reader must copy whatever the song
    // keeps.
    freeZeroed(payload);
    if (status != STATUS_OK) break;
  }
  if (status == STATUS_OK) status = finishSong(*song);
  if (status != STATUS_OK) {
    freeSong(song);
    return status;
  }
  *out = song;
  return STATUS_OK;
}

// Reads the tune index and leaves the source at the container.
int32_t readIndex(Source& source, int32_t songStart[SONG_START_COUNT], uint64_t& containerAt) {
  for (int32_t i = 0; i < SONG_START_COUNT; ++i) songStart[i] = 0;
  uint8_t word[4];
  // Any read error here becomes STATUS_FAILED; the more exact status is dropped. Entries read
  // before a failure stay in songStart.
  if (readExact(source, 4, word) != STATUS_OK) return STATUS_FAILED;
  uint32_t songCount = readBe32(word);
  uint32_t kept = songCount < static_cast<uint32_t>(SONG_START_COUNT) ? songCount : SONG_START_COUNT;
  for (uint32_t i = 0; i < kept; ++i) {
    if (readExact(source, 2, word) != STATUS_OK) return STATUS_FAILED;
    // The added 1 keeps a stored position of 0 apart from a missing tune: stored 0 becomes 1,
    // missing stays 0.
    songStart[i] = int32_t{readBe16(word)} + 1;
  }
  // Counts every entry, also those not kept. With 20 tunes, 14 are read and reading stops at byte
  // 32, but the container is at 4 + 40 = 44, so the caller must move there itself. The 64-bit
  // product cannot overflow.
  containerAt = 4 + 2 * uint64_t{songCount};
  return STATUS_OK;
}

}  // namespace

int32_t loadSongContainer(FileHandle file, Song** out) {
  Source source;
  source.file = file;
  int64_t here = fileTell(file);
  if (here < 0) return file.status;
  // The size is found by going to the end; the position must then be restored, since loadContainer
  // reads from wherever the file stands.
  int32_t status = fileSeek(file, SEEK_FROM_END, 0);
  if (status != 0) return status;
  int64_t size = fileTell(file);
  if (size < 0) return file.status;
  status = fileSeek(file, SEEK_FROM_START, here);
  if (status != 0) return status;
  source.size = static_cast<uint64_t>(size);
  return loadContainer(source, out);
}

int32_t loadSongFile(const char* name, Song** out, int32_t songStart[SONG_START_COUNT]) {
  // Cleared before opening, so the caller gets zeros even when the file cannot be opened.
  for (int32_t i = 0; i < SONG_START_COUNT; ++i) songStart[i] = 0;
  FileHandle file = fileOpen(name, FILE_READ);
  if (file == INVALID_FILE) return file.status;
  Source source;
  source.file = file;
  uint64_t containerAt = 0;
  int32_t status = readIndex(source, songStart, containerAt);
  if (status == STATUS_OK) {
    status = fileSeek(file, SEEK_FROM_START, static_cast<int64_t>(containerAt));
    if (status == STATUS_OK) status = loadSongContainer(file, out);
  }
  // Reached on success and failure alike once the file is open.
  fileClose(file);
  return status;
}

int32_t loadSongBytes(std::span<const uint8_t> bytes, Song** out,
                      int32_t songStart[SONG_START_COUNT]) {
  Source source;
  source.memory = true;
  source.bytes = bytes;
  source.size = bytes.size();
  uint64_t containerAt = 0;
  int32_t status = readIndex(source, songStart, containerAt);
  if (status != STATUS_OK) return status;
  // A tune count too large for the data puts this past the end, and the first header read then
  // returns STATUS_READ_FAILED.
  source.position = containerAt;
  return loadContainer(source, out);
}

}  // namespace zev
