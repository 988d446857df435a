// Chunk readers of the song container, the final checks and preparation, and freeing.
#include <cstring>

#include "common/endian.h"
#include "common/memory.h"
#include "common/status.h"
#include "music/song.h"
#include "music/song_chunks.h"

namespace zev {

namespace {

// Sequential reads from a chunk payload; a read past its end fails.
struct Payload {
  std::span<const uint8_t> data;
  std::size_t at = 0;

  bool word(int32_t& value) {
    // The offset never passes the end of data, so this unsigned subtraction cannot wrap. A failed
    // read leaves both the offset and the output unchanged.
    if (data.size() - at < 4) return false;
    value = static_cast<int32_t>(readBe32(data.data() + at));
    at += 4;
    return true;
  }
  // False means only that fewer than four bytes are left. A different tag is still a successful
  // read that moves past it, so a caller can compare the same bytes with another tag at offset at
  // - 4.
  bool tag(const char* expected, bool& matches) {
    if (data.size() - at < 4) return false;
    matches = std::memcmp(data.data() + at, expected, 4) == 0;
    at += 4;
    return true;
  }
  std::span<const uint8_t> rest() const { return data.subspan(at); }
};

template <typename T>
T* allocOne() {
  // A zeroed record has null pointers and zero lengths, which the readers and release functions
  // take as "no data yet".
  return static_cast<T*>(allocZeroed(sizeof(T)));
}

// The sample and envelope pointers in an instrument are borrowed from the song's tables, so only
// the instrument itself is freed.
void releaseInstrument(Instrument* instrument) { freeZeroed(instrument); }

// The pointers are reset because the sample lives on when its data is replaced. With raw null,
// checkSong and finishSong treat it as a sample without data.
void releaseSampleData(Sample* sample) {
  freeZeroed(sample->raw);
  sample->raw = nullptr;
  sample->rawLength = 0;
  freeZeroed(sample->block);
  sample->block = nullptr;
  sample->data = nullptr;
}

void releaseSample(Sample* sample) {
  if (sample == nullptr) return;
  releaseSampleData(sample);
  freeZeroed(sample->stepTable);
  freeZeroed(sample);
}

void releaseEnvelope(Envelope* envelope) {
  if (envelope == nullptr) return;
  freeZeroed(envelope->values);
  freeZeroed(envelope);
}

void releasePattern(Pattern* pattern) {
  if (pattern == nullptr) return;
  freeZeroed(pattern->records);
  freeZeroed(pattern);
}

// Resizes a table to size entries, keeping those that fit and releasing the rest.
template <typename T>
int32_t resizeTable(SongTable<T>& table, int64_t size, void (*release)(T*)) {
  if (size < 0 || size > MAX_TABLE_ENTRIES) return STATUS_BAD_PARAMETER;
  // The new array is allocated before the old one is touched, so a failure leaves the table as it
  // was. Slots beyond the old count start as null.
  auto* items = static_cast<T**>(allocZeroed(sizeof(T*) * static_cast<std::size_t>(size)));
  if (items == nullptr) return STATUS_NO_MEMORY;
  for (int32_t i = 0; i < table.count; ++i) {
    if (i < size) {
      // Ownership of the record moves to the new array. Records themselves stay at their
      // addresses; only the pointer array is replaced.
      items[i] = table.items[i];
    } else {
      release(table.items[i]);
    }
  }
  freeZeroed(table.items);
  table.items = items;
  table.count = static_cast<int32_t>(size);
  return STATUS_OK;
}

template <typename T>
int32_t growTable(SongTable<T>& table, int32_t index, void (*release)(T*)) {
  // Tables grow on demand: index 9 in a table of 4 makes it 10 long, with slots 4 to 8 left empty.
  // The upper bound keeps a damaged index from asking for a huge table.
  if (index < 0 || index >= MAX_TABLE_ENTRIES) return STATUS_BAD_PARAMETER;
  if (index < table.count) return STATUS_OK;
  return resizeTable(table, int64_t{index} + 1, release);
}

// The slot for an I chunk: grows the table and creates the record when the slot is empty.
template <typename T>
int32_t slotFor(SongTable<T>& table, int32_t index, void (*release)(T*), T*& out) {
  int32_t status = growTable(table, index, release);
  if (status != STATUS_OK) return status;
  if (table.items[index] == nullptr) {
    table.items[index] = allocOne<T>();
    if (table.items[index] == nullptr) return STATUS_NO_MEMORY;
  }
  out = table.items[index];
  return STATUS_OK;
}

int32_t readSizeChunk(Payload& in, int64_t& size) {
  int32_t highest;
  if (!in.word(highest)) return STATUS_BAD_PARAMETER;
  // The chunk stores the highest index, not a count: 11 means 12 entries and -1 an empty table.
  // The 64-bit sum keeps the largest int32_t from overflowing before resizeTable refuses it.
  size = int64_t{highest} + 1;
  return STATUS_OK;
}

int32_t readDictionary(ChunkContext& context, Payload& in) {
  if (in.data.size() < 5) return STATUS_BAD_PARAMETER;
  // Dictionary numbers are little-endian, unlike the big-endian words that Payload reads. The
  // layout is a four-byte signature, one count byte and then the entries, so 3 entries need 17
  // bytes.
  if (readLe32(in.data.data()) != DICTIONARY_SIGNATURE) return STATUS_BAD_PARAMETER;
  int32_t count = in.data[4];
  if (in.data.size() - 5 < static_cast<std::size_t>(count) * 4) return STATUS_BAD_PARAMETER;
  // Entries beyond the context's room are dropped, but the size check above has already required
  // them to be present.
  if (count > DICTIONARY_SIZE) count = DICTIONARY_SIZE;
  for (int32_t i = 0; i < count; ++i) {
    context.dictionary[i] = static_cast<int32_t>(readLe32(in.data.data() + 5 + 4 * i));
  }
  // The dictionary stays in the context after this chunk, and readPatternData hands that context
  // to the compact decoder.
  context.dictionaryCount = count;
  return STATUS_OK;
}

int32_t readInstrumentInfo(Song& song, Payload& in) {
  int32_t words[16];
  // All words are read before the slot is made, so a short payload neither grows the table nor
  // changes an instrument.
  for (int32_t& w : words) {
    if (!in.word(w)) return STATUS_BAD_PARAMETER;
  }
  Instrument* instrument = nullptr;
  int32_t status = slotFor(song.instruments, words[0], releaseInstrument, instrument);
  if (status != STATUS_OK) return status;
  instrument->fadeOutSpeed = words[1];
  instrument->vibrato = {words[2], words[3], words[4], words[5], words[6]};
  instrument->tremolo = {words[7], words[8], words[9], words[10], words[11]};
  // Only the indices are stored here, because the envelopes may come in later chunks; finishSong
  // turns them into pointers.
  instrument->volumeEnvelopeIndex = words[12];
  instrument->panEnvelopeIndex = words[13];
  instrument->pitchEnvelopeIndex = words[14];
  instrument->reserved = words[15];
  return STATUS_OK;
}

int32_t readKeyMap(Song& song, Payload& in) {
  int32_t index;
  bool matches;
  if (!in.word(index)) return STATUS_BAD_PARAMETER;
  Instrument* instrument = song.instruments.at(index);
  // The instrument must exist already, so its INSI chunk has to come before its key map.
  if (instrument == nullptr) return STATUS_BAD_PARAMETER;
  if (!in.tag("IMC0", matches) || !matches) return STATUS_BAD_PARAMETER;
  std::span<const uint8_t> data = in.rest();
  std::size_t at = 0;
  int32_t filled = 0;
  while (filled < KEY_MAP_SIZE) {
    // Each round tests this before it looks at data[at], so a map that ends before all 128 keys
    // are filled is refused.
    if (at >= data.size()) return STATUS_BAD_PARAMETER;
    uint32_t value;
    uint32_t count = 1;
    // The byte 0x80 marks a run: a value and then a count follow. Value 7 with count 12 gives
    // twelve keys sample 7; without the marker a value fills a single key.
    if (data[at] == 0x80) {
      ++at;
      if (!readUnsignedNumber(data, at, value) || !readUnsignedNumber(data, at, count)) {
        return STATUS_BAD_PARAMETER;
      }
      // A run must end within the map: with 120 keys filled, a count above 8 is refused before
      // anything is written.
      if (count > static_cast<uint32_t>(KEY_MAP_SIZE - filled)) return STATUS_BAD_PARAMETER;
    } else if (!readUnsignedNumber(data, at, value)) {
      return STATUS_BAD_PARAMETER;
    }
    for (uint32_t i = 0; i < count; ++i) {
      instrument->keyMap[filled++].sampleIndex = static_cast<int32_t>(value);
    }
  }
  return STATUS_OK;
}

int32_t readSampleInfo(Song& song, Payload& in) {
  int32_t words[9];
  for (int32_t& w : words) {
    if (!in.word(w)) return STATUS_BAD_PARAMETER;
  }
  // The length is bounded before the slot is made, because readSampleData and prepareSample size
  // their allocations from it.
  if (words[1] < 0 || words[1] > MAX_SAMPLE_LENGTH) return STATUS_BAD_PARAMETER;
  Sample* sample = nullptr;
  int32_t status = slotFor(song.samples, words[0], releaseSample, sample);
  if (status != STATUS_OK) return status;
  // A repeated SMPI chunk keeps the step table it already has, so the table is allocated once per
  // sample.
  if (sample->stepTable == nullptr) {
    sample->stepTable = static_cast<uint32_t*>(allocZeroed(sizeof(uint32_t) * STEP_TABLE_SIZE));
    if (sample->stepTable == nullptr) return STATUS_NO_MEMORY;
  }
  sample->length = words[1];
  // Other bits are dropped, among them LOOP_BACKWARD, which is playback state and must not come
  // from the file.
  sample->loopMode = static_cast<uint32_t>(words[2]) & (LOOP_FORWARD | LOOP_PING_PONG);
  sample->loopStart = words[3];
  sample->loopEnd = words[4];
  // The loop points are not checked until checkSong, so the difference is taken unsigned to avoid
  // overflow. A loop from 100 to 500 gives 400.
  sample->loopLength = static_cast<int32_t>(static_cast<uint32_t>(words[4]) -
                                            static_cast<uint32_t>(words[3]));
  sample->defaultVolume = words[5];
  sample->defaultPan = words[6];
  sample->rate = static_cast<uint32_t>(words[7]);
  sample->rootPitch = words[8];
  return STATUS_OK;
}

int32_t readSampleData(Song& song, Payload& in) {
  int32_t index;
  if (!in.word(index)) return STATUS_BAD_PARAMETER;
  Sample* sample = song.samples.at(index);
  if (sample == nullptr) return STATUS_BAD_PARAMETER;
  bool pcm1, pcm2;
  if (!in.tag("PCM1", pcm1)) return STATUS_BAD_PARAMETER;
  // tag() has moved past the four bytes, so the second comparison looks back at them. They are
  // known to be there because the read succeeded.
  pcm2 = !pcm1 && std::memcmp(in.data.data() + in.at - 4, "PCM2", 4) == 0;
  // Old data goes before the format is accepted, so a failure from here on leaves the sample
  // without data rather than with data of an earlier length.
  releaseSampleData(sample);
  if (!pcm1 && !pcm2) return STATUS_BAD_PARAMETER;
  std::span<const uint8_t> data = in.rest();
  std::size_t length = static_cast<std::size_t>(sample->length);
  if (data.size() < length * (pcm1 ? 1 : 2)) return STATUS_BAD_PARAMETER;
  sample->raw = static_cast<int16_t*>(allocZeroed(sizeof(int16_t) * length));
  if (sample->raw == nullptr) return STATUS_NO_MEMORY;
  for (std::size_t i = 0; i < length; ++i) {
    // PCM1 holds signed bytes, scaled to 16 bits: -128 becomes -32768 and 127 becomes 32512. PCM2
    // holds little-endian 16-bit values that are taken as they are.
    sample->raw[i] = pcm1 ? static_cast<int16_t>(static_cast<int8_t>(data[i]) * 256)
                          : static_cast<int16_t>(readLe16(data.data() + 2 * i));
  }
  // This records the length the data was read with. A later SMPI chunk may change length, and
  // checkSong then finds the mismatch.
  sample->rawLength = sample->length;
  return STATUS_OK;
}

int32_t readEnvelopeInfo(Song& song, Payload& in) {
  int32_t words[8];
  for (int32_t& w : words) {
    if (!in.word(w)) return STATUS_BAD_PARAMETER;
  }
  // The length is bounded here since it sizes the value array. Loop and sustain positions wait for
  // checkSong, which needs them only when their flags are set.
  if (words[7] < 0 || words[7] > MAX_ENVELOPE_LENGTH) return STATUS_BAD_PARAMETER;
  Envelope* envelope = nullptr;
  int32_t status = slotFor(song.envelopes, words[0], releaseEnvelope, envelope);
  if (status != STATUS_OK) return status;
  envelope->sustainStart = words[1];
  envelope->sustainEnd = words[2];
  envelope->loopStart = words[3];
  envelope->loopEnd = words[4];
  envelope->flags = words[5];
  envelope->reserved = words[6];
  envelope->length = words[7];
  return STATUS_OK;
}

int32_t readEnvelopeData(Song& song, Payload& in) {
  int32_t index;
  if (!in.word(index)) return STATUS_BAD_PARAMETER;
  Envelope* envelope = song.envelopes.at(index);
  if (envelope == nullptr) return STATUS_BAD_PARAMETER;
  if (in.data.size() - in.at < 4) return STATUS_BAD_PARAMETER;
  const uint8_t* tag = in.data.data() + in.at;
  in.at += 4;
  int32_t width = 0;
  // The last character of the tag, 1 to 4, is the number of bytes per value; any other tag leaves
  // the width 0 and is refused below.
  if (std::memcmp(tag, "EC0", 3) == 0 && tag[3] >= '1' && tag[3] <= '4') width = tag[3] - '0';
  freeZeroed(envelope->values);
  envelope->values = nullptr;
  envelope->valueCount = 0;
  if (width == 0) return STATUS_BAD_PARAMETER;
  std::size_t length = static_cast<std::size_t>(envelope->length);
  if (length == 0) return STATUS_NO_MEMORY;
  int32_t base = 0;
  // Narrow formats store offsets from a common base, which precedes the values. Four-byte values
  // need none, so base stays 0 for them.
  if (width < 4 && !in.word(base)) return STATUS_BAD_PARAMETER;
  std::span<const uint8_t> data = in.rest();
  if (data.size() < length * static_cast<std::size_t>(width)) return STATUS_BAD_PARAMETER;
  envelope->values = static_cast<int32_t*>(allocZeroed(sizeof(int32_t) * length));
  if (envelope->values == nullptr) return STATUS_NO_MEMORY;
  for (std::size_t i = 0; i < length; ++i) {
    const uint8_t* p = data.data() + i * static_cast<std::size_t>(width);
    uint32_t n = 0;
    // Bytes are joined high byte first and added to the base. With width 2 and base 1000, the
    // bytes 0x01 0x2C make 300 and the value 1300. The unsigned sum also lets a negative base
    // work: -64 plus 10 gives -54.
    for (int32_t b = 0; b < width; ++b) n = (n << 8) | p[b];
    envelope->values[i] = static_cast<int32_t>(static_cast<uint32_t>(base) + n);
  }
  // As with rawLength, this keeps the allocated size so that checkSong can notice a length changed
  // by a later ENVI chunk.
  envelope->valueCount = envelope->length;
  return STATUS_OK;
}

int32_t readPatternInfo(Song& song, Payload& in) {
  int32_t index, count;
  if (!in.word(index) || !in.word(count)) return STATUS_BAD_PARAMETER;
  if (count < 0 || count > MAX_PATTERN_RECORDS) return STATUS_BAD_PARAMETER;
  Pattern* pattern = nullptr;
  int32_t status = slotFor(song.patterns, index, releasePattern, pattern);
  if (status != STATUS_OK) return status;
  // A repeated PATI chunk discards the earlier records, so the pattern data has to follow the last
  // one.
  freeZeroed(pattern->records);
  pattern->records = nullptr;
  pattern->count = 0;
  pattern->used = 0;
  if (count > 0) {
    pattern->records =
        static_cast<SongEvent*>(allocZeroed(sizeof(SongEvent) * static_cast<std::size_t>(count)));
    if (pattern->records == nullptr) return STATUS_NO_MEMORY;
  }
  pattern->count = count;
  // Until its data arrives the block's first record stands alone.
  pattern->used = count > 0 ? 1 : 0;
  return STATUS_OK;
}

int32_t readPatternData(ChunkContext& context, Payload& in) {
  int32_t index;
  if (!in.word(index)) return STATUS_BAD_PARAMETER;
  Pattern* pattern = context.song->patterns.at(index);
  // The pattern and its record block come from PATI; this chunk fills that block and allocates
  // nothing itself.
  if (pattern == nullptr) return STATUS_BAD_PARAMETER;
  bool compact, packed = false;
  if (!in.tag("PCT0", compact)) return STATUS_BAD_PARAMETER;
  if (!compact) packed = std::memcmp(in.data.data() + in.at - 4, "PCT1", 4) == 0;
  if (!compact && !packed) return STATUS_BAD_PARAMETER;
  int32_t written = 0;
  // Both decoders get the block's size as the limit and report in written how many records they
  // filled.
  int32_t status =
      compact ? decodeCompactPattern(in.rest(), context, pattern->records, pattern->count, written)
              : decodePackedPattern(in.rest(), pattern->records, pattern->count, written);
  if (status != STATUS_OK) return status;
  for (int32_t i = 0; i < written; ++i) {
    // Records are linked in the order they were decoded, and the last one gets null. The links
    // point into the block itself, so the block must not be moved afterwards.
    pattern->records[i].next = i + 1 < written ? &pattern->records[i + 1] : nullptr;
  }
  // Data that decodes to no records leaves the count set by PATI in place.
  if (written > 0) pattern->used = written;
  return STATUS_OK;
}

int32_t readSequenceInfo(Song& song, Payload& in) {
  int32_t sequence, length;
  if (!in.word(sequence) || !in.word(length)) return STATUS_BAD_PARAMETER;
  // There is a single order list, so only sequence 0 is accepted.
  if (sequence != 0 || length < 0 || length > MAX_ORDER_LENGTH) return STATUS_BAD_PARAMETER;
  auto* list = static_cast<int32_t*>(allocZeroed(sizeof(int32_t) * static_cast<std::size_t>(length)));
  if (list == nullptr) return STATUS_NO_MEMORY;
  // A repeated chunk keeps the entries that fit. New entries are zero and so name pattern 0 until
  // SEQD fills them.
  for (int32_t i = 0; i < length && i < song.orderLength; ++i) list[i] = song.orderList[i];
  freeZeroed(song.orderList);
  song.orderList = list;
  song.orderLength = length;
  return STATUS_OK;
}

int32_t readSequenceData(Song& song, Payload& in) {
  int32_t sequence;
  bool matches;
  if (!in.word(sequence) || sequence != 0) return STATUS_BAD_PARAMETER;
  if (!in.tag("SCT0", matches) || !matches) return STATUS_BAD_PARAMETER;
  std::span<const uint8_t> data = in.rest();
  std::size_t at = 0;
  // The number of entries comes from SEQI, which must therefore come first. Values are stored
  // unchecked; one beyond int32_t turns negative, names no pattern and is refused by checkSong.
  for (int32_t i = 0; i < song.orderLength; ++i) {
    uint32_t value;
    if (!readUnsignedNumber(data, at, value)) return STATUS_BAD_PARAMETER;
    song.orderList[i] = static_cast<int32_t>(value);
  }
  return STATUS_OK;
}

bool idIs(const uint8_t id[4], const char* name) { return std::memcmp(id, name, 4) == 0; }

int32_t prepareSample(Sample& sample) {
  std::size_t length = static_cast<std::size_t>(sample.length);
  // One guard before the data and two after it, and a spare zero so that even an empty sample
  // has every value an interpolating renderer may read.
  sample.block = static_cast<int16_t*>(allocZeroed(sizeof(int16_t) * (length + 4)));
  if (sample.block == nullptr) return STATUS_NO_MEMORY;
  // Starting one value into the block makes data[-1] readable. For length 100 the block holds 104
  // values, from data[-1] to data[102], and freeing has to use block, not data.
  sample.data = sample.block + 1;
  if (length > 0) std::memcpy(sample.data, sample.raw, sizeof(int16_t) * length);
  int16_t last = length > 0 ? sample.raw[length - 1] : 0;
  // Repeating the last value lets interpolation at the end hold its level instead of falling
  // toward zero.
  sample.data[length] = last;
  sample.data[length + 1] = last;
  freeZeroed(sample.raw);
  // A null raw marks the sample as prepared, so finishSong would pass over it if it ran again.
  sample.raw = nullptr;
  if (sample.loopMode & (LOOP_FORWARD | LOOP_PING_PONG)) {
    int16_t* d = sample.data;
    int32_t end = sample.loopEnd;
    // loopEnd is the first position after the loop, and checkSong has limited it to length, so
    // both writes stay within the guards. The overwritten values are saved because they may be
    // real sample data past the loop.
    sample.savedLoopEnd[0] = d[end];
    sample.savedLoopEnd[1] = d[end + 1];
    if (sample.loopMode & LOOP_PING_PONG) {
      // The values past the end mirror the way back: with end at 100, data[100] copies data[99]
      // and data[101] copies data[98]. For a loop of one value at the very start, data[end - 2] is
      // the guard in front.
      d[end] = d[end - 1];
      d[end + 1] = d[end - 2];
    } else {
      // The values past the end continue at the loop start. This order matters for a loop of one
      // value: loopStart + 1 is then end itself, which has just been filled, so both guards get
      // the same value.
      d[end] = d[sample.loopStart];
      d[end + 1] = d[sample.loopStart + 1];
    }
  }
  return STATUS_OK;
}

// What the players rely on without checking while they play.
int32_t checkSong(const Song& song) {
  for (int32_t i = 0; i < song.orderLength; ++i) {
    // at() gives null for an index out of range and for an empty slot, so both kinds of bad order
    // entry are caught.
    if (song.patterns.at(song.orderList[i]) == nullptr) return STATUS_BAD_PARAMETER;
  }
  for (int32_t i = 0; i < song.samples.count; ++i) {
    const Sample* s = song.samples.items[i];
    // Samples without data are allowed and skipped here; they also stay unprepared, with data left
    // null.
    if (s == nullptr || s->raw == nullptr) continue;
    if (s->rawLength != s->length) return STATUS_BAD_PARAMETER;
    // The loop must hold at least one value, and its end may equal length because it is exclusive.
    // prepareSample writes at these positions, so this has to pass first.
    if ((s->loopMode & (LOOP_FORWARD | LOOP_PING_PONG)) &&
        (s->loopStart < 0 || s->loopStart >= s->loopEnd || s->loopEnd > s->length)) {
      return STATUS_BAD_PARAMETER;
    }
  }
  for (int32_t i = 0; i < song.envelopes.count; ++i) {
    const Envelope* e = song.envelopes.items[i];
    if (e == nullptr || e->values == nullptr) continue;
    if (e->valueCount != e->length) return STATUS_BAD_PARAMETER;
    // Positions matter only with their flag set; an envelope without the flag may hold anything
    // there.
    if ((e->flags & ENVELOPE_SUSTAIN) && (e->sustainStart < 0 || e->sustainStart >= e->length)) {
      return STATUS_BAD_PARAMETER;
    }
    if ((e->flags & ENVELOPE_LOOP) && (e->loopStart < 0 || e->loopStart >= e->length)) {
      return STATUS_BAD_PARAMETER;
    }
  }
  return STATUS_OK;
}

Envelope* resolveEnvelope(const Song& song, int32_t index) {
  Envelope* e = song.envelopes.at(index);
  // An index out of range, an empty slot and an envelope without values all become null, so a
  // non-null envelope pointer in an instrument has values to read.
  return e != nullptr && e->values != nullptr ? e : nullptr;
}

}  // namespace

int32_t readChunk(ChunkContext& context, const uint8_t id[4], std::span<const uint8_t> payload) {
  Song& song = *context.song;
  Payload in{payload};
  int64_t size = 0;
  int32_t status;
  if (idIs(id, "CODD")) return readDictionary(context, in);
  if (idIs(id, "INSG")) {
    status = readSizeChunk(in, size);
    return status != STATUS_OK ? status : resizeTable(song.instruments, size, releaseInstrument);
  }
  if (idIs(id, "SMPG")) {
    status = readSizeChunk(in, size);
    return status != STATUS_OK ? status : resizeTable(song.samples, size, releaseSample);
  }
  if (idIs(id, "ENVG")) {
    status = readSizeChunk(in, size);
    return status != STATUS_OK ? status : resizeTable(song.envelopes, size, releaseEnvelope);
  }
  if (idIs(id, "PATG")) {
    status = readSizeChunk(in, size);
    return status != STATUS_OK ? status : resizeTable(song.patterns, size, releasePattern);
  }
  if (idIs(id, "INSI")) return readInstrumentInfo(song, in);
  if (idIs(id, "INSM")) return readKeyMap(song, in);
  if (idIs(id, "SMPI")) return readSampleInfo(song, in);
  if (idIs(id, "SMPD")) return readSampleData(song, in);
  if (idIs(id, "ENVI")) return readEnvelopeInfo(song, in);
  if (idIs(id, "ENVD")) return readEnvelopeData(song, in);
  if (idIs(id, "PATI")) return readPatternInfo(song, in);
  if (idIs(id, "PATD")) return readPatternData(context, in);
  if (idIs(id, "SEQI")) return readSequenceInfo(song, in);
  if (idIs(id, "SEQD")) return readSequenceData(song, in);
  return STATUS_OK;  // SEQG and every unknown chunk
}

int32_t finishSong(Song& song) {
  // Must run after the last chunk: later chunks could release records that the pointers set below
  // refer to. The checks come first because prepareSample relies on the loop bounds.
  int32_t status = checkSong(song);
  if (status != STATUS_OK) return status;
  for (int32_t i = 0; i < song.instruments.count; ++i) {
    Instrument* instrument = song.instruments.items[i];
    if (instrument == nullptr) continue;
    // A sample index that names nothing gives null rather than an error, so a key may be left
    // without a sample.
    for (KeyMapEntry& entry : instrument->keyMap) entry.sample = song.samples.at(entry.sampleIndex);
    instrument->volumeEnvelope = resolveEnvelope(song, instrument->volumeEnvelopeIndex);
    instrument->pitchEnvelope = resolveEnvelope(song, instrument->pitchEnvelopeIndex);
    instrument->panEnvelope = resolveEnvelope(song, instrument->panEnvelopeIndex);
  }
  for (int32_t i = 0; i < song.samples.count; ++i) {
    Sample* sample = song.samples.items[i];
    if (sample == nullptr || sample->raw == nullptr) continue;
    status = prepareSample(*sample);
    // Samples prepared before the failure keep their blocks and the rest their raw data; freeSong
    // releases both.
    if (status != STATUS_OK) return status;
  }
  return STATUS_OK;
}

const SongEvent* patternAtOrder(const Song& song, int32_t orderPosition) {
  if (orderPosition < 0 || orderPosition >= song.orderLength) return nullptr;
  const Pattern* pattern = song.patterns.at(song.orderList[orderPosition]);
  // A pattern declared with 0 records passes checkSong, so null is also possible for a valid
  // position. The record returned belongs to the song and lasts until its pattern is released.
  if (pattern == nullptr || pattern->records == nullptr) return nullptr;
  return pattern->records;
}

void freeSong(Song* song) {
  if (song == nullptr) return;
  song->ready = false;
  // The records go before the arrays that hold them, since the arrays are the way to reach them.
  // The order among tables is free, because instruments only borrow their samples and envelopes.
  for (int32_t i = 0; i < song->instruments.count; ++i) releaseInstrument(song->instruments.items[i]);
  for (int32_t i = 0; i < song->samples.count; ++i) releaseSample(song->samples.items[i]);
  for (int32_t i = 0; i < song->envelopes.count; ++i) releaseEnvelope(song->envelopes.items[i]);
  for (int32_t i = 0; i < song->patterns.count; ++i) releasePattern(song->patterns.items[i]);
  freeZeroed(song->instruments.items);
  freeZeroed(song->samples.items);
  freeZeroed(song->envelopes.items);
  freeZeroed(song->patterns.items);
  freeZeroed(song->orderList);
  freeZeroed(song);
}

}  // namespace zev
