// The song file: index, container, chunk readers, pattern decoders, guard samples, refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "music/song_chunks.h"
#include "music_fixture.h"

namespace zev {
namespace {

using test::Bytes;
using test::SongBuilder;
using test::words;
using test::operator+;

// Builds song files byte by byte, loads them and compares the resulting tables, samples, envelopes
// and pattern records with values worked out by hand. SongBuilder gathers the index and the
// chunks, and loadFile writes its bytes to a temporary file and loads that. The song then belongs
// to a SongPtr, which frees it through this deleter. Damaged files are loaded from disk and from
// memory, and both ways must give the same status and no song.
struct SongDeleter {
  void operator()(Song* s) const { freeSong(s); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

// Loads through the file layer from a real file.
int32_t loadFile(const Bytes& bytes, SongPtr& song, int32_t* starts = nullptr) {
  // The folder lives only as long as this call, so the song must be complete when loadSongFile
  // returns.
  test::TempFolder folder;
  std::string path = folder.write("zev.ixm", bytes);
  Song* raw = nullptr;
  int32_t local[SONG_START_COUNT];
  int32_t status = loadSongFile(path.c_str(), &raw, starts != nullptr ? starts : local);
  // Replaces and frees the song of an earlier call, so one SongPtr can serve several loads in a
  // test. After a failed load it holds whatever the loader left in raw, which the tests expect to
  // be null.
  song.reset(raw);
  return status;
}

// Makes the payload shared by the data chunks: the index of the object as a 32-bit word, a
// four-letter format tag, then the encoded data.
Bytes tagged(int32_t index, const char* t, const Bytes& rest) {
  Bytes p = words({index});
  test::tag(p, t);
  return p + rest;
}

TEST(SongLoader, IndexKeepsFourteenStartsAndSkipsTheRest) {
  struct Case {
    int32_t count;
    // A start is the stored index value plus one, and 0 means there is none. With 20 entries the
    // fourteenth holds 13 and gives 14; with 3 entries it was never written and gives 0.
    int32_t expectedLast;  // songStart[13]
  } cases[] = {{20, 14}, {14, 14}, {3, 0}, {0, 0}};
  for (const Case& k : cases) {
    SongBuilder b;
    for (int32_t i = 0; i < k.count; ++i) b.index.push_back(static_cast<uint16_t>(i));
    b.pattern(0, {{0, 0, 0, 0}});
    b.order({0});
    SongPtr song;
    int32_t starts[SONG_START_COUNT];
    ASSERT_EQ(loadFile(b.bytes(), song, starts), STATUS_OK) << k.count;
    EXPECT_EQ(starts[0], k.count > 0 ? 1 : 0);
    EXPECT_EQ(starts[13], k.expectedLast);
    // The order list lies behind the index, so finding it shows that all 20 entries were passed
    // over, including the six that are not kept.
    EXPECT_EQ(song->orderLength, 1);
  }
  // The index values are unsigned.
  SongBuilder b;
  b.index = {0xFFFF};
  SongPtr song;
  int32_t starts[SONG_START_COUNT];
  ASSERT_EQ(loadFile(b.bytes(), song, starts), STATUS_OK);
  // Read as signed, 0xFFFF would be -1 and the start would come out as 0, the value for no tune.
  EXPECT_EQ(starts[0], 65536);
}

TEST(SongLoader, IndexThatEndsEarlyFailsWithMinusOne) {
  SongPtr song;
  // Three bytes are too few even for the 32-bit count.
  EXPECT_EQ(loadFile(Bytes{0, 0, 0}, song), STATUS_FAILED);
  // The count promises two values of two bytes, but the second has only its first byte.
  EXPECT_EQ(loadFile(Bytes{0, 0, 0, 2, 0, 1, 0}, song), STATUS_FAILED);
  EXPECT_EQ(song, nullptr);
}

TEST(SongLoader, MissingFileGivesTheSystemsError) {
  Song* song = nullptr;
  int32_t starts[SONG_START_COUNT];
  // The status is the plain errno value here, not one of the loader's own codes.
  EXPECT_EQ(loadSongFile("/nonexistent/zev.ixm", &song, starts), ENOENT);
}

TEST(SongLoader, UnknownChunksAreSkippedWhole) {
  SongBuilder b;
  // The contents are not zero and the length is odd, so a reader that ignored the length or
  // rounded it would lose the next chunk header.
  b.chunk("XTRA", Bytes(37, 0xAB));
  b.chunk("SEQG", words({5}));
  // The sample comes last and loads correctly only if both chunks before it were skipped by their
  // exact size.
  b.sample(0, {1, 2, 3});
  SongPtr song;
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  ASSERT_EQ(song->samples.count, 1);
  EXPECT_EQ(song->samples.items[0]->data[2], 3);
}

TEST(SongLoader, TablesGrowForInfoChunksAndShrinkForSizeChunks) {
  SongBuilder b;
  // A size chunk holds the highest index and not the count: 2 asks for three entries.
  b.chunk("SMPG", words({2}));
  b.sampleInfo(5, 0);
  SongPtr song;
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  // Sample 5 lies beyond those three entries, so the table grows to hold it and the gap is filled
  // with null pointers.
  ASSERT_EQ(song->samples.count, 6);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(song->samples.items[i], nullptr);
  EXPECT_NE(song->samples.items[5], nullptr);

  // The builder keeps its earlier chunks, so each load repeats them and then applies the new one.
  // This cuts the table to indices 0 and 1 and drops sample 5 again.
  b.chunk("SMPG", words({1}));
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  EXPECT_EQ(song->samples.count, 2);
  // -1 is the lowest value allowed, as the highest index of an empty table; -2 is among the
  // refused files below.
  b.chunk("SMPG", words({-1}));
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  EXPECT_EQ(song->samples.count, 0);
}

TEST(SongLoader, KeyMapRunsAndSingles) {
  SongBuilder b;
  // The key map chunk needs an existing instrument, so this has to come first.
  b.chunk("INSI", words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0}));
  // Sample 3 is the only one in the file that the map refers to; 200 and 7 name samples that do
  // not exist.
  b.sample(3, {1});
  // A run of 120 entries of sample 3, then singles 3, 200 (two bytes) and five more 7s.
  Bytes map = {0x80, 3, 120, 3, 0x81, 0x48, 0x80, 7, 6};
  // 0x80 introduces a run of a value and a count. The map fills keys 0-119, 120, 121 and 122-127:
  // 120 + 1 + 1 + 6 = 128 entries.
  b.chunk("INSM", tagged(0, "IMC0", map));
  SongPtr song;
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  const Instrument& ins = *song->instruments.items[0];
  EXPECT_EQ(ins.keyMap[0].sampleIndex, 3);
  EXPECT_EQ(ins.keyMap[119].sampleIndex, 3);
  EXPECT_EQ(ins.keyMap[120].sampleIndex, 3);
  // 0x81 0x48 is one number in groups of seven bits: 1 * 128 + 72.
  EXPECT_EQ(ins.keyMap[121].sampleIndex, 200);
  EXPECT_EQ(ins.keyMap[127].sampleIndex, 7);
  EXPECT_EQ(ins.keyMap[0].sample, song->samples.items[3]);
  // A key whose sample is missing keeps its index but has a null pointer; this does not make the
  // file invalid.
  EXPECT_EQ(ins.keyMap[127].sample, nullptr);

  SongBuilder whole;
  whole.chunk("INSI", words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0}));
  // The count itself can take two bytes: 0x81 0x00 is 128, the whole map in one run.
  whole.chunk("INSM", tagged(0, "IMC0", Bytes{0x80, 9, 0x81, 0x00}));
  ASSERT_EQ(loadFile(whole.bytes(), song), STATUS_OK);
  for (const KeyMapEntry& e : song->instruments.items[0]->keyMap) EXPECT_EQ(e.sampleIndex, 9);
}

TEST(SongLoader, EnvelopeValueWidths) {
  struct Case {
    // EC01, EC02 and EC03 start with a signed 32-bit base, followed by unsigned offsets of one,
    // two or three bytes. EC04 has no base and stores whole 32-bit values.
    const char* format;
    Bytes values;
    // For EC01 the base is 100 and the offsets are 0 and 255, giving 100 and 355. For EC03 the
    // base is -1, so offset 1 gives 0 and 0xFFFFFF gives 16777214.
    std::vector<int32_t> expected;
  } cases[] = {
      {"EC01", {0, 0, 0, 100, 0, 255}, {100, 355}},
      {"EC02", {0, 0, 0, 100, 0, 0, 0xFF, 0xFF}, {100, 65635}},
      {"EC03", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0xFF, 0xFF, 0xFF}, {0, 16777214}},
      {"EC04", {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 7}, {-2, 7}},
  };
  for (const Case& k : cases) {
    SongBuilder b;
    b.chunk("ENVI", words({0, 0, 0, 0, 0, 0, 0, 2}));
    b.chunk("ENVD", tagged(0, k.format, k.values));
    SongPtr song;
    ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK) << k.format;
    const Envelope& e = *song->envelopes.items[0];
    EXPECT_EQ(std::vector<int32_t>(e.values, e.values + e.length), k.expected) << k.format;
  }
}

TEST(SongLoader, CompactPatternWithDictionary) {
  SongBuilder b;
  Bytes dict;
  // The dictionary is little-endian, unlike the big-endian words in the other chunks: a signature,
  // a count byte, then the event codes.
  test::le32(dict, DICTIONARY_SIGNATURE);
  dict.push_back(2);
  test::le32(dict, 0xA01);
  test::le32(dict, 0x1101);
  b.chunk("CODD", dict);
  // The second word is the number of records. The four events need five, because a pattern begins
  // with an empty record.
  b.chunk("PATI", words({0, 5}));
  // time 3: channel 2: dict[0] p 3, code 0x821 (escaped) p -1; channel 2 + 5: dict[1] p 63.
  // time 3 + 200: channel 0: dict[0] p -65.
  Bytes data = {3, 2, 0, 3, 0xFE, 0x90, 0x21, 0x7F, 0xFF, 5, 1, 0x3F, 0xFF, 0x80,
                0x81, 0x48, 0, 0, 0xFF, 0x3F, 0xFF, 0x80};
  // Times and channels are stored as differences. 0xFE means a code written out, 0xFF ends the
  // events of a channel and 0x80 ends those of a time. 0x90 0x21 is 16 * 128 + 33 = 0x821. The
  // channel count starts again from 0 at the next time, 3 + 200 = 203.
  b.chunk("PATD", tagged(0, "PCT0", data));
  SongPtr song;
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  const Pattern& p = *song->patterns.items[0];
  ASSERT_EQ(p.used, 5);
  struct Expected {
    int32_t time, channel, code, parameter;
  } expected[] = {{0, 0, 0, 0}, {3, 2, 0xA01, 3}, {3, 2, 0x821, -1}, {3, 7, 0x1101, 63},
                  {203, 0, 0xA01, -65}};
  // Following the links instead of the array indices also shows that the records are chained in
  // order and that the last one ends the chain.
  const SongEvent* e = p.records;
  for (const Expected& x : expected) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->time, x.time);
    EXPECT_EQ(e->channel, x.channel);
    EXPECT_EQ(e->code, x.code);
    EXPECT_EQ(e->parameter, x.parameter);
    e = e->next;
  }
  EXPECT_EQ(e, nullptr);
}

TEST(SongLoader, EmptyCompactPatternKeepsItsLeadingRecord) {
  SongBuilder b;
  b.chunk("PATI", words({0, 2}));
  b.chunk("PATD", tagged(0, "PCT0", {}));
  SongPtr song;
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  const Pattern& p = *song->patterns.items[0];
  // Only the leading record is in use, although there is room for two.
  EXPECT_EQ(p.used, 1);
  EXPECT_EQ(p.records[0].next, nullptr);
  EXPECT_EQ(p.records[0].code, 0);
  EXPECT_EQ(p.records[1].code, 0);  // the second record of the block stays empty
  EXPECT_EQ(p.records[1].next, nullptr);
}

TEST(SongLoader, PackedStreamCopiesMayOverlapThemselves) {
  struct Case {
    // A 0 is followed by one literal byte, and 0xFF by a count and the byte to repeat. Any other
    // first byte is a distance back into the output, followed by a length.
    Bytes packed;
    // In the first case 6 bytes are copied from 3 back, so the second half reads bytes the copy
    // has just written. A block copy that assumes separate ranges would go wrong here. The last
    // case copies nothing, which is allowed.
    Bytes unpacked;
  } cases[] = {
      {{0, 1, 0, 2, 0, 3, 0x03, 6}, {1, 2, 3, 1, 2, 3, 1, 2, 3}},
      {{0xFF, 4, 9, 0x01, 2}, {9, 9, 9, 9, 9, 9}},
      {{0, 5, 0x01, 0}, {5}},
  };
  for (const Case& k : cases) {
    Bytes out(64);
    std::size_t written = 0;
    ASSERT_EQ(unpackPatternBytes(k.packed, out.data(), out.size(), written), STATUS_OK);
    // The buffer is larger than needed; written tells how much of it is real output.
    out.resize(written);
    EXPECT_EQ(out, k.unpacked);
  }
}

TEST(SongLoader, PackedPatternPlanes) {
  SongBuilder b;
  // The values differ in their bytes and reach the ends of their ranges, so swapped bytes or a
  // lost sign would show. The last time is smaller than the one before it, so the records have to
  // stay in file order.
  b.pattern(0, {{0, 0, 0, 0}, {0x012345, 7, 0x1301, -2}, {0x000100, 255, 0x221, 0x7FFFFFFF}});
  SongPtr song;
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  const SongEvent* e = song->patterns.items[0]->records;
  ASSERT_EQ(song->patterns.items[0]->used, 3);
  e = e->next;
  EXPECT_EQ(e->time, 0x012345);
  EXPECT_EQ(e->channel, 7);
  EXPECT_EQ(e->code, 0x1301);
  EXPECT_EQ(e->parameter, -2);
  e = e->next;
  // Channels are unsigned; read as a signed byte this would be -1.
  EXPECT_EQ(e->channel, 255);
  EXPECT_EQ(e->parameter, 0x7FFFFFFF);
  EXPECT_EQ(e->next, nullptr);
}

TEST(SongLoader, SignedAndUnsignedNumbers) {
  struct Case {
    Bytes bytes;
    // Numbers hold seven bits a byte, highest group first, and bit 0x40 of the first byte is the
    // sign. 0x3F is 63 but 0x40 is -64, so 64 needs a leading zero group, 0x80 0x40. 0xFF 0x3F is
    // -128 + 63 = -65.
    int32_t value;
  } cases[] = {{{0x7F}, -1}, {{0x3F}, 63}, {{0x40}, -64}, {{0x00}, 0}, {{0xFF, 0x3F}, -65},
               {{0x80, 0x40}, 64}, {{0x87, 0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF},
               {{0xF8, 0x80, 0x80, 0x80, 0x00}, static_cast<int32_t>(0x80000000u)}};
  for (const Case& k : cases) {
    std::size_t at = 0;
    int32_t v = 0;
    ASSERT_TRUE(readSignedNumber(k.bytes, at, v));
    EXPECT_EQ(v, k.value);
    // The position must stop right behind the number, or the next one would be read from the wrong
    // byte.
    EXPECT_EQ(at, k.bytes.size());
  }
  std::size_t at = 0;
  uint32_t u = 0;
  Bytes two = {0x81, 0x00};
  ASSERT_TRUE(readUnsignedNumber(two, at, u));
  EXPECT_EQ(u, 128u);
  // The high bit promises another byte that is not there.
  Bytes unfinished = {0x81};
  // Five groups are enough for 32 bits, so a number that still continues into a sixth byte is
  // refused.
  Bytes tooLong = {0x81, 0x81, 0x81, 0x81, 0x81, 0x01};
  int32_t s;
  at = 0;
  EXPECT_FALSE(readUnsignedNumber(unfinished, at, u));
  at = 0;
  EXPECT_FALSE(readUnsignedNumber(tooLong, at, u));
  at = 0;
  EXPECT_FALSE(readSignedNumber(tooLong, at, s));
}

TEST(SongLoader, SamplesGetGuardValues) {
  SongBuilder b;
  // A single value is the smallest sample, where the guards before and after it depend on the same
  // element.
  b.sample(0, {-1234});
  b.sample(1, {10, 20, 30, 40, 50, 60}, LOOP_FORWARD, 1, 4);
  b.sample(2, {10, 20, 30, 40, 50, 60}, LOOP_PING_PONG, 1, 4);
  b.sampleInfo(3, 3);
  b.chunk("SMPD", tagged(3, "PCM1", {0x80, 0x7F, 0x01}));
  SongPtr song;
  ASSERT_EQ(loadFile(b.bytes(), song), STATUS_OK);
  const int16_t* one = song->samples.items[0]->data;
  // The value before the data is 0 and the two behind it repeat the last one, so a reader that
  // looks slightly past either end stays in memory that belongs to the sample.
  EXPECT_EQ(one[-1], 0);
  EXPECT_EQ(one[0], -1234);
  EXPECT_EQ(one[1], -1234);
  EXPECT_EQ(one[2], -1234);

  const Sample& forward = *song->samples.items[1];
  EXPECT_EQ(forward.loopLength, 3);
  // The loop covers indices 1 to 3. The two values behind it are overwritten with the start of the
  // loop, so reading across its end continues smoothly.
  EXPECT_EQ(forward.data[4], 20);  // the loop start and the one after it
  EXPECT_EQ(forward.data[5], 30);
  // The overwritten values are kept aside, as they are real sample data.
  EXPECT_EQ(forward.savedLoopEnd[0], 50);
  EXPECT_EQ(forward.savedLoopEnd[1], 60);
  // The guard behind the sample repeats the original last value, 60, and not the 30 now stored at
  // index 5.
  EXPECT_EQ(forward.data[6], 60);

  const Sample& pingPong = *song->samples.items[2];
  EXPECT_EQ(pingPong.data[4], 40);  // mirrored: the values before the loop end
  EXPECT_EQ(pingPong.data[5], 30);

  const int16_t* bytes = song->samples.items[3]->data;
  // 8-bit values are signed and move to the high byte: 0x80 is -128 * 256 and 0x7F is 127 * 256.
  EXPECT_EQ(bytes[0], -32768);
  EXPECT_EQ(bytes[1], 32512);
  EXPECT_EQ(bytes[2], 256);
}

TEST(SongLoader, FileAndMemoryAgree) {
  SongBuilder b;
  b.index = {0, 1};
  b.sample(0, {1, 2, 3}, LOOP_FORWARD, 0, 3);
  // The instrument is added ahead of the envelope it names, so the link has to work although the
  // envelope comes later.
  b.instrument(0, 0, 0x100, 0);
  b.envelope(0, {1, 2, 3}, ENVELOPE_LOOP, 0, 0, 0, 3);
  b.pattern(0, {{0, 0, 0x211, 6}, {256, 1, 0xA01, 3}});
  b.order({0, 0});
  SongPtr fromFile;
  ASSERT_EQ(loadFile(b.bytes(), fromFile), STATUS_OK);
  Song* fromMemory = nullptr;
  ASSERT_EQ(test::loadBytes(b.bytes(), &fromMemory), STATUS_OK);
  // Takes over the plain pointer so that the second song is freed as well.
  SongPtr keep(fromMemory);
  EXPECT_EQ(fromFile->orderLength, fromMemory->orderLength);
  EXPECT_EQ(fromFile->patterns.items[0]->used, fromMemory->patterns.items[0]->used);
  EXPECT_EQ(fromFile->instruments.items[0]->volumeEnvelope->values[2], 3);
  EXPECT_EQ(fromMemory->instruments.items[0]->volumeEnvelope->values[2], 3);
  // Loading alone does not mark a song as ready; that is left to the caller.
  EXPECT_FALSE(fromFile->ready);
}

TEST(SongLoader, RefusesDamagedFiles) {
  // A small valid song to which each case adds one fault. It has sample 0 and pattern 0 but no
  // instrument, envelope or dictionary, so cases about those must create them first or rely on
  // their absence.
  auto base = [] {
    SongBuilder b;
    b.sample(0, {1, 2, 3, 4});
    b.pattern(0, {{0, 0, 0, 0}});
    return b;
  };
  struct Case {
    const char* what;
    std::function<void(SongBuilder&)> damage;
    // The codes separate three kinds of refusal: STATUS_BAD_FORMAT for a wrong version,
    // STATUS_READ_FAILED for a file that ends too early and STATUS_BAD_PARAMETER for readable but
    // invalid contents.
    int32_t status;
  };
  const Case cases[] = {
      {"version above 0", [](SongBuilder& b) { b.version = 1; }, STATUS_BAD_FORMAT},
      {"data for a missing sample", [](SongBuilder& b) { b.sampleData(4, {1}); }, STATUS_BAD_PARAMETER},
      {"data for a missing envelope",
       [](SongBuilder& b) { b.chunk("ENVD", tagged(2, "EC04", words({1}))); }, STATUS_BAD_PARAMETER},
      {"data for a missing pattern",
       [](SongBuilder& b) { b.chunk("PATD", tagged(3, "PCT1", {})); }, STATUS_BAD_PARAMETER},
      {"key map for a missing instrument",
       [](SongBuilder& b) { b.chunk("INSM", tagged(0, "IMC0", {0x80, 0, 0x81, 0})); },
       STATUS_BAD_PARAMETER},
      {"sample format", [](SongBuilder& b) { b.chunk("SMPD", tagged(0, "PCM3", Bytes(8))); },
       STATUS_BAD_PARAMETER},
      {"envelope format",
       [](SongBuilder& b) {
         // The envelope must exist, or the refusal would be for missing envelope 0 and not for the
         // unknown format.
         b.chunk("ENVI", words({0, 0, 0, 0, 0, 0, 0, 1}));
         b.chunk("ENVD", tagged(0, "EC05", words({1})));
       },
       STATUS_BAD_PARAMETER},
      {"pattern format", [](SongBuilder& b) { b.chunk("PATD", tagged(0, "PCT2", {})); },
       STATUS_BAD_PARAMETER},
      {"sequence number in SEQI", [](SongBuilder& b) { b.chunk("SEQI", words({1, 1})); },
       STATUS_BAD_PARAMETER},
      {"sequence number in SEQD",
       [](SongBuilder& b) {
         // The order list 0 is valid here, which leaves the index in the data chunk as the only
         // fault.
         b.chunk("SEQI", words({0, 1}));
         b.chunk("SEQD", tagged(1, "SCT0", {0}));
       },
       STATUS_BAD_PARAMETER},
      {"order format",
       [](SongBuilder& b) {
         b.chunk("SEQI", words({0, 1}));
         b.chunk("SEQD", tagged(0, "SCT1", {0}));
       },
       STATUS_BAD_PARAMETER},
      {"order list shorter than its length",
       [](SongBuilder& b) {
         // Three entries are announced and two are supplied.
         b.chunk("SEQI", words({0, 3}));
         b.chunk("SEQD", tagged(0, "SCT0", {0, 0}));
       },
       STATUS_BAD_PARAMETER},
      {"order entry naming no pattern", [](SongBuilder& b) { b.order({0, 1}); }, STATUS_BAD_PARAMETER},
      {"negative table size", [](SongBuilder& b) { b.chunk("PATG", words({-2})); }, STATUS_BAD_PARAMETER},
      {"huge table size", [](SongBuilder& b) { b.chunk("INSG", words({0x7FFFFFFE})); },
       STATUS_BAD_PARAMETER},
      {"huge index", [](SongBuilder& b) { b.sampleInfo(0x7FFFFFFF, 1); }, STATUS_BAD_PARAMETER},
      {"negative index", [](SongBuilder& b) { b.sampleInfo(-1, 1); }, STATUS_BAD_PARAMETER},
      {"huge sample", [](SongBuilder& b) { b.sampleInfo(0, 0x7FFFFFFF); }, STATUS_BAD_PARAMETER},
      {"huge pattern", [](SongBuilder& b) { b.chunk("PATI", words({0, 0x7FFFFFFF})); },
       STATUS_BAD_PARAMETER},
      {"huge order list", [](SongBuilder& b) { b.chunk("SEQI", words({0, 0x7FFFFFFF})); },
       STATUS_BAD_PARAMETER},
      {"dictionary signature",
       [](SongBuilder& b) { b.chunk("CODD", Bytes{0x30, 0x54, 0x43, 0x51, 0}); }, STATUS_BAD_PARAMETER},
      {"dictionary shorter than its count",
       [](SongBuilder& b) { b.chunk("CODD", Bytes{0x30, 0x54, 0x43, 0x50, 2, 1, 0, 0, 0}); },
       STATUS_BAD_PARAMETER},
      {"key map run past 128",
       [](SongBuilder& b) {
         b.chunk("INSI", words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0}));
         // The first run fills 100 keys, and 29 more would make 129, one past the end.
         b.chunk("INSM", tagged(0, "IMC0", {0x80, 1, 100, 0x80, 1, 29}));
       },
       STATUS_BAD_PARAMETER},
      {"key map shorter than 128",
       [](SongBuilder& b) {
         b.chunk("INSI", words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0}));
         // The run and the single value cover 101 keys and leave 27 without a value.
         b.chunk("INSM", tagged(0, "IMC0", {0x80, 1, 100, 5}));
       },
       STATUS_BAD_PARAMETER},
      {"compact pattern past its record count",
       [](SongBuilder& b) {
         // The one record allowed is taken by the empty leading record, so even a single event is
         // too many.
         b.chunk("PATI", words({1, 1}));
         b.chunk("PATD", tagged(1, "PCT0", {0, 0, 0xFE, 1, 0, 0xFF, 0x80}));
       },
       STATUS_BAD_PARAMETER},
      {"packed pattern past its record count",
       [](SongBuilder& b) {
         b.chunk("PATI", words({1, 1}));
         // This expands to 20 bytes, more than the one record can take.
         b.chunk("PATD", tagged(1, "PCT1", {0xFF, 20, 0}));
       },
       STATUS_BAD_PARAMETER},
      {"dictionary index past the dictionary",
       [](SongBuilder& b) {
         b.chunk("PATI", words({1, 4}));
         // There is no dictionary in this file, so even index 0 is outside it.
         b.chunk("PATD", tagged(1, "PCT0", {0, 0, 0, 0, 0xFF, 0x80}));
       },
       STATUS_BAD_PARAMETER},
      {"compact group cut short",
       [](SongBuilder& b) {
         b.chunk("PATI", words({1, 4}));
         // The event itself is complete, but the 0xFF and 0x80 that close its channel and time are
         // missing.
         b.chunk("PATD", tagged(1, "PCT0", {0, 0, 0xFE, 1, 0}));
       },
       STATUS_BAD_PARAMETER},
      {"copy from before the stream",
       [](SongBuilder& b) {
         b.chunk("PATI", words({1, 4}));
         // One byte has been written when the copy asks for data from 2 back.
         b.chunk("PATD", tagged(1, "PCT1", {0, 1, 0x02, 5}));
       },
       STATUS_BAD_PARAMETER},
      {"loop end past the sample", [](SongBuilder& b) { b.sample(1, {1, 2}, LOOP_FORWARD, 0, 3); },
       STATUS_BAD_PARAMETER},
      {"empty loop", [](SongBuilder& b) { b.sample(1, {1, 2}, LOOP_PING_PONG, 1, 1); },
       STATUS_BAD_PARAMETER},
      {"negative loop start", [](SongBuilder& b) { b.sample(1, {1, 2}, LOOP_FORWARD, -1, 2); },
       STATUS_BAD_PARAMETER},
      {"sample data shorter than the sample",
       [](SongBuilder& b) {
         b.sampleInfo(1, 10);
         b.sampleData(1, {1, 2, 3});
       },
       STATUS_BAD_PARAMETER},
      {"sample length changed after its data", [](SongBuilder& b) { b.sampleInfo(0, 2); },
       STATUS_BAD_PARAMETER},
      {"empty envelope data",
       [](SongBuilder& b) {
         b.chunk("ENVI", words({0, 0, 0, 0, 0, 0, 0, 0}));
         // An envelope without values is reported with STATUS_NO_MEMORY, unlike the other bad
         // contents.
         b.chunk("ENVD", tagged(0, "EC04", {}));
       },
       STATUS_NO_MEMORY},
      {"envelope sustain outside it",
       [](SongBuilder& b) { b.envelope(0, {1, 2}, ENVELOPE_SUSTAIN, 2, 3); }, STATUS_BAD_PARAMETER},
      {"envelope loop outside it",
       [](SongBuilder& b) { b.envelope(0, {1, 2}, ENVELOPE_LOOP, 0, 0, -1, 2); }, STATUS_BAD_PARAMETER},
      {"instrument chunk too short", [](SongBuilder& b) { b.chunk("INSI", words({0, 1, 2})); },
       STATUS_BAD_PARAMETER},
      {"size chunk too short", [](SongBuilder& b) { b.chunk("SMPG", Bytes{0, 0}); }, STATUS_BAD_PARAMETER},
      {"chunk longer than the file",
       [](SongBuilder& b) {
         // The header is written by hand to give it a length that no data follows. The length is
         // near the 32-bit limit, so adding it to a position must not wrap round into the file.
         test::tag(b.chunks, "SMPD");
         test::be32(b.chunks, 0xFFFFFFF0u);
       },
       STATUS_READ_FAILED},
      {"chunk header cut short", [](SongBuilder& b) { b.chunks.push_back('S'); }, STATUS_READ_FAILED},
  };
  for (const Case& k : cases) {
    // A fresh copy for each case keeps the faults from adding up.
    SongBuilder b = base();
    k.damage(b);
    SongPtr song;
    EXPECT_EQ(loadFile(b.bytes(), song), k.status) << k.what;
    // A refused file must hand back no song, even when the fault comes after chunks that were
    // already loaded.
    EXPECT_EQ(song, nullptr) << k.what;
    Song* fromMemory = nullptr;
    EXPECT_EQ(test::loadBytes(b.bytes(), &fromMemory), k.status) << k.what;
    EXPECT_EQ(fromMemory, nullptr);
  }
}

TEST(SongLoader, RefusesBadContainers) {
  // With no tunes the index is just its four-byte count, so the container's magic begins at offset
  // 4. The cases change that byte, stop inside the header or stop right behind the index.
  SongBuilder b;
  Bytes good = b.bytes();
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t status;
  } cases[] = {
      {"magic", [&] { Bytes x = good; x[4] = 'X'; return x; }(), STATUS_BAD_FORMAT},
      {"header cut short", Bytes(good.begin(), good.begin() + 10), STATUS_READ_FAILED},
      {"container missing", Bytes(good.begin(), good.begin() + 4), STATUS_READ_FAILED},
  };
  for (const Case& k : cases) {
    SongPtr song;
    EXPECT_EQ(loadFile(k.bytes, song), k.status) << k.what;
  }
}

}  // namespace
}  // namespace zev
