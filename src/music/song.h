#pragma once
// The in-memory song: every instrument, sample, envelope and pattern of the game's music, and
// one order list in which each tune starts at its own position. Loaded once from "zev.ixm".

#include <cstddef>
#include <cstdint>
#include <span>

#include "files/file_layer.h"

namespace zev {

constexpr int32_t SONG_START_COUNT = 14;  // tune start positions the game keeps
constexpr int32_t KEY_MAP_SIZE = 128;
constexpr int32_t STEP_TABLE_SIZE = 3072;

// Limits of what the loader accepts; anything larger is damaged data, not music.
constexpr int32_t MAX_TABLE_ENTRIES = 65536;       // instruments, samples, envelopes, patterns
constexpr int32_t MAX_ORDER_LENGTH = 65536;
constexpr int32_t MAX_SAMPLE_LENGTH = 1 << 24;     // samples
constexpr int32_t MAX_ENVELOPE_LENGTH = 1 << 20;   // values (ticks)
constexpr int32_t MAX_PATTERN_RECORDS = 1 << 22;

constexpr uint32_t LOOP_FORWARD = 1;
constexpr uint32_t LOOP_PING_PONG = 2;
constexpr uint32_t LOOP_BACKWARD = 0x100;  // set while a ping-pong loop plays backward

constexpr int32_t ENVELOPE_LOOP = 1;
constexpr int32_t ENVELOPE_SUSTAIN = 0x10;

struct Sample;

struct Envelope {
  int32_t sustainStart;
  int32_t sustainEnd;
  int32_t loopStart;
  int32_t loopEnd;
  int32_t flags;
  int32_t reserved;
  int32_t length;      // values the envelope plays
  int32_t* values;     // none until its data chunk was read
  int32_t valueCount;  // values allocated by the data chunk
};

struct SongEvent {
  SongEvent* next;    // none for the last record of a pattern
  int32_t time;       // row * 256 + tick
  int32_t channel;
  int32_t code;       // class * 256 + sub-code
  int32_t parameter;
};

struct Pattern {
  SongEvent* records;  // one block of `count` records
  int32_t count;
  int32_t used;        // records the pattern data decoded to (the linked list)
};

struct KeyMapEntry {
  int32_t sampleIndex;
  Sample* sample;  // resolved after loading, none when the index names no sample
};

struct InstrumentModulation {
  int32_t enabled;
  int32_t waveform;  // waveform code; a random code is replaced by the choice on first use
  int32_t depth;
  int32_t speed;
  int32_t rampSpeed;
};

struct Instrument {
  KeyMapEntry keyMap[KEY_MAP_SIZE];
  int32_t fadeOutSpeed;
  InstrumentModulation vibrato;
  InstrumentModulation tremolo;
  int32_t volumeEnvelopeIndex;
  int32_t panEnvelopeIndex;
  int32_t pitchEnvelopeIndex;
  int32_t reserved;
  Envelope* volumeEnvelope;
  Envelope* pitchEnvelope;
  Envelope* panEnvelope;
};

struct Sample {
  int16_t* data;       // first sample; data[-1], data[length], data[length + 1] are guards
  int16_t* block;      // the allocation behind data (length + 3 values, plus one spare)
  int16_t* raw;        // data as read, before the guards are added
  int32_t rawLength;   // values in raw
  int32_t length;
  uint32_t loopMode;
  int32_t loopStart;
  int32_t loopEnd;
  int32_t loopLength;
  int32_t defaultVolume;
  int32_t defaultPan;
  uint32_t rate;       // 16.16 samples per second
  int32_t rootPitch;
  int16_t savedLoopEnd[2];  // the two values the loop guard overwrote
  uint32_t* stepTable;      // STEP_TABLE_SIZE entries
};

// A table of owned records by index; empty slots are none.
template <typename T>
struct SongTable {
  T** items = nullptr;
  int32_t count = 0;
  T* at(int32_t index) const { return index >= 0 && index < count ? items[index] : nullptr; }
};

struct Song {
  SongTable<Instrument> instruments;
  SongTable<Sample> samples;
  SongTable<Envelope> envelopes;
  SongTable<Pattern> patterns;
  int32_t* orderList;
  int32_t orderLength;
  bool ready;
};

// The first record of the pattern at an order position, or none.
const SongEvent* patternAtOrder(const Song& song, int32_t orderPosition);

// Reads a whole song file: the tune index (the first SONG_START_COUNT values + 1 go to
// songStart, missing ones are 0) and the container. 0 and the song in out, or a status.
int32_t loadSongFile(const char* name, Song** out, int32_t songStart[SONG_START_COUNT]);
// Reads the container from an open file positioned at its first byte.
int32_t loadSongContainer(FileHandle file, Song** out);
// The same as loadSongFile for a file already in memory (tools and fuzzing). A read past the
// end of bytes behaves as a file that ends there.
int32_t loadSongBytes(std::span<const uint8_t> bytes, Song** out,
                      int32_t songStart[SONG_START_COUNT]);

// Clears the ready flag and frees the song with everything it holds. The driver must not be
// playing it.
void freeSong(Song* song);

// Variable-length numbers of the pattern, key map and order data. Each returns false when the
// data ends inside the number or it is longer than five bytes; `at` moves past it.
bool readUnsignedNumber(std::span<const uint8_t> data, std::size_t& at, uint32_t& value);
bool readSignedNumber(std::span<const uint8_t> data, std::size_t& at, int32_t& value);

}  // namespace zev
