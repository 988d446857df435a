/*
 * Serialises a SongModel into tagged chunks behind a table of tune starts. writeSongFile first
 * ranks the event codes of the patterns into a dictionary, since that dictionary is both written
 * out and needed to encode the patterns. It then appends the group sizes, the samples, envelopes,
 * instruments and patterns in index order and the play order last, and finally puts the file
 * header in front. Two pattern encoders compete: a compact event stream that uses the dictionary,
 * and byte columns that packPatternBytes compresses without it.
 */
#include "tools/data/song_writer.h"

#include <algorithm>
#include <map>

#include "common/endian.h"
#include "tools/data/song_bytes.h"

namespace zev::data {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr std::size_t DICTIONARY_ENTRIES = 254;  // 0xFE and 0xFF are markers
constexpr uint32_t DICTIONARY_SIGNATURE = 0x50435430;

void be32(Bytes& out, uint32_t v) { appendBe32(out, v); }
void tag(Bytes& out, const char* t) { out.insert(out.end(), t, t + 4); }
void chunk(Bytes& out, const char* id, const Bytes& payload) { appendChunk(out, id, payload); }
Bytes words(std::initializer_list<int64_t> values) { return wordsOf(values); }

std::vector<int32_t> buildDictionary(const SongModel& model) {
  std::map<int32_t, int64_t> uses;
  for (const PatternDef& p : model.patterns) {
    for (const EventDef& e : p.events) ++uses[e.code];
  }
  std::vector<std::pair<int32_t, int64_t>> ranked(uses.begin(), uses.end());
  // The map hands the codes over in ascending order and the stable sort keeps that order among
  // equal counts, so ties come out the same on every run. Codes beyond the first 254 are left out
  // and get spelled in full by encodeCompactPattern.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<int32_t> dictionary;
  for (const auto& [code, count] : ranked) {
    if (dictionary.size() == DICTIONARY_ENTRIES) break;
    dictionary.push_back(code);
  }
  return dictionary;
}

Bytes sampleChunks(const SampleDef& s, int32_t index) {
  Bytes out;
  chunk(out, "SMPI", words({index, static_cast<int64_t>(s.data.size()), s.loopMode, s.loopStart,
                           s.loopEnd, s.volume, s.pan, s.rate, s.rootPitch}));
  Bytes data = words({index});
  tag(data, s.bits == 8 ? "PCM1" : "PCM2");
  for (int16_t v : s.data) {
    if (s.bits == 8) {
      data.push_back(static_cast<uint8_t>(static_cast<int8_t>(v >> 8)));
    } else {
      data.push_back(static_cast<uint8_t>(v));
      data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  }
  chunk(out, "SMPD", data);
  return out;
}

Bytes envelopeChunks(const EnvelopeDef& e, int32_t index) {
  Bytes out;
  chunk(out, "ENVI", words({index, e.sustainStart, e.sustainEnd, e.loopStart, e.loopEnd, e.flags, 0,
                           static_cast<int64_t>(e.values.size())}));
  if (e.values.empty()) return out;
  // Values are stored as unsigned distances from the smallest one, in the fewest whole bytes that
  // hold the largest distance. The early return above matters here: on an empty range
  // minmax_element gives iterators that must not be read.
  const auto [low, high] = std::minmax_element(e.values.begin(), e.values.end());
  // Taken in 64 bits because the distance between two int32_t values can exceed int32_t. Values
  // from -10 to 300 span 310 and so take two bytes each; 300 is then written as 0x01 0x36.
  const int64_t span = int64_t{*high} - *low;
  const int32_t width = span <= 0xFF ? 1 : span <= 0xFFFF ? 2 : span <= 0xFFFFFF ? 3 : 4;
  Bytes data = words({index});
  const char* formats[] = {"EC01", "EC02", "EC03", "EC04"};
  tag(data, formats[width - 1]);
  const int32_t base = width < 4 ? *low : 0;
  if (width < 4) be32(data, static_cast<uint32_t>(base));
  for (int32_t v : e.values) {
    uint32_t n = static_cast<uint32_t>(v) - static_cast<uint32_t>(base);
    for (int32_t b = width - 1; b >= 0; --b) data.push_back(static_cast<uint8_t>(n >> (8 * b)));
  }
  chunk(out, "ENVD", data);
  return out;
}

Bytes instrumentChunks(const InstrumentDef& ins, int32_t index) {
  Bytes out;
  const ModulationDef& v = ins.vibrato;
  const ModulationDef& t = ins.tremolo;
  chunk(out, "INSI", words({index, ins.fadeOutSpeed, v.enabled, v.waveform, v.depth, v.speed,
                           v.rampSpeed, t.enabled, t.waveform, t.depth, t.speed, t.rampSpeed,
                           ins.volumeEnvelope, ins.panEnvelope, ins.pitchEnvelope, 0}));
  Bytes map = words({index});
  tag(map, "IMC0");
  // Run-length coding of the 128 keys. A number from appendUnsignedNumber cannot begin with 0x80,
  // as it has no leading zero groups, so that byte can announce a run. Three keys mapped to 5
  // become 0x80 0x05 0x03, a lone one just 0x05.
  for (int32_t k = 0; k < 128;) {
    int32_t run = 1;
    while (k + run < 128 && ins.keyMap[k + run] == ins.keyMap[k]) ++run;
    if (run >= 2) {
      map.push_back(0x80);
      appendUnsignedNumber(map, static_cast<uint32_t>(ins.keyMap[k]));
      appendUnsignedNumber(map, static_cast<uint32_t>(run));
    } else {
      appendUnsignedNumber(map, static_cast<uint32_t>(ins.keyMap[k]));
    }
    k += run;
  }
  chunk(out, "INSM", map);
  return out;
}

Bytes patternChunks(const PatternDef& p, int32_t index, const std::vector<int32_t>& dictionary) {
  Bytes out;
  chunk(out, "PATI", words({index, static_cast<int64_t>(p.events.size()) + 1}));
  Bytes compact = encodeCompactPattern(p.events, dictionary);
  Bytes packed = encodePackedPattern(p.events);
  Bytes data = words({index});
  // An empty result means that some event does not fit the packed fields; without that test it
  // would win as the shortest. A tie goes to the compact form.
  if (!packed.empty() && packed.size() < compact.size()) {
    tag(data, "PCT1");
    data.insert(data.end(), packed.begin(), packed.end());
  } else {
    tag(data, "PCT0");
    data.insert(data.end(), compact.begin(), compact.end());
  }
  chunk(out, "PATD", data);
  return out;
}

}  // namespace

// Seven-bit groups go out most significant first, with the top bit set on all but the last byte:
// 300 is 2 * 128 + 44 and becomes 0x82 0x2C. The loop body runs at least once, so zero still takes
// a byte.
void appendUnsignedNumber(Bytes& out, uint32_t value) {
  uint8_t groups[5];
  int32_t n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  for (int32_t i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
}

void appendSignedNumber(Bytes& out, int32_t value) {
  // The first byte carries six value bits and a sign worth -64; each further byte seven bits.
  int32_t extra = 0;
  int64_t limit = 64;
  // One byte covers -64 to 63, two bytes -8192 to 8191. The limit is 64-bit since the five-byte
  // form reaches 2^34.
  while (value < -limit || value >= limit) {
    ++extra;
    limit <<= 7;
  }
  const int64_t v = value;
  // The arithmetic shift carries the sign into the first byte: 100 becomes 0x80 0x64, and -100
  // becomes 0xFF 0x1C, read as -128 + 28.
  const int64_t top = v >> (7 * extra);
  out.push_back(static_cast<uint8_t>((top & 0x7F) | (extra > 0 ? 0x80 : 0)));
  for (int32_t i = extra - 1; i >= 0; --i) {
    out.push_back(static_cast<uint8_t>(((v >> (7 * i)) & 0x7F) | (i > 0 ? 0x80 : 0)));
  }
}

// Events must be sorted by time, since times are written as unsigned steps from the previous
// group, the first one from 0. A group is its time step, then for each channel a channel step, its
// events and 0xFF, then 0x80 in place of a further channel step.
Bytes encodeCompactPattern(const std::vector<EventDef>& events, const std::vector<int32_t>& dictionary) {
  std::map<int32_t, uint8_t> index;
  for (std::size_t i = 0; i < dictionary.size() && i < DICTIONARY_ENTRIES; ++i) {
    index.emplace(dictionary[i], static_cast<uint8_t>(i));
  }
  Bytes out;
  int64_t time = 0;
  std::size_t i = 0;
  while (i < events.size()) {
    const int32_t groupTime = events[i].time;
    appendUnsignedNumber(out, static_cast<uint32_t>(groupTime - time));
    time = groupTime;
    int32_t channel = 0;
    while (i < events.size() && events[i].time == groupTime) {
      if (events[i].channel < channel) {
        // The channel only counts upward within a group; a new group at the same time restarts it.
        out.push_back(0x80);
        appendUnsignedNumber(out, 0);
        channel = 0;
      }
      appendUnsignedNumber(out, static_cast<uint32_t>(events[i].channel - channel));
      channel = events[i].channel;
      while (i < events.size() && events[i].time == groupTime && events[i].channel == channel) {
        auto it = index.find(events[i].code);
        if (it != index.end()) {
          out.push_back(it->second);
        } else {
          out.push_back(0xFE);
          appendUnsignedNumber(out, static_cast<uint32_t>(events[i].code));
        }
        appendSignedNumber(out, events[i].parameter);
        ++i;
      }
      out.push_back(0xFF);
    }
    out.push_back(0x80);
  }
  return out;
}

Bytes encodePackedPattern(const std::vector<EventDef>& events) {
  std::vector<EventDef> records;
  // Starts the columns with an all-zero record, so n is one more than the number of events, the
  // same count that patternChunks puts into PATI.
  records.push_back({0, 0, 0, 0});
  records.insert(records.end(), events.begin(), events.end());
  const std::size_t n = records.size();
  Bytes planes(n * 10);
  for (std::size_t k = 0; k < n; ++k) {
    const EventDef& e = records[k];
    if (e.time < 0 || e.time > 0xFFFFFF || e.channel < 0 || e.channel > 255 || e.code < 0 ||
        e.code > 0xFFFF) {
      return {};
    }
    const uint32_t p = static_cast<uint32_t>(e.parameter);
    const uint8_t fields[10] = {static_cast<uint8_t>(e.time >> 16), static_cast<uint8_t>(e.time >> 8),
                                static_cast<uint8_t>(e.time),       static_cast<uint8_t>(e.channel),
                                static_cast<uint8_t>(e.code >> 8),  static_cast<uint8_t>(e.code),
                                static_cast<uint8_t>(p >> 24),      static_cast<uint8_t>(p >> 16),
                                static_cast<uint8_t>(p >> 8),       static_cast<uint8_t>(p)};
    // Stores the bytes column by column, so equal fields of neighbouring records lie side by side
    // and form runs. With n = 3, the channel byte (f = 3) of record 1 lands at 3 * 3 + 1 = 10.
    for (int32_t f = 0; f < 10; ++f) planes[f * n + k] = fields[f];
  }
  return packPatternBytes(planes);
}

Bytes packPatternBytes(const Bytes& in) {
  Bytes out;
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t bestLength = 0, bestDistance = 0;
    // The first output byte is the distance itself, so 0x00 and 0xFF stay free to mark a literal
    // and a run. A match may reach past i into the bytes it is producing: 1 2 1 2 1 2 packs to 00
    // 01, 00 02, 02 04, so a reader has to copy byte by byte.
    for (std::size_t d = 1; d <= 254 && d <= i; ++d) {
      std::size_t length = 0;
      while (i + length < in.size() && length < 255 && in[i + length] == in[i + length - d]) ++length;
      if (length > bestLength) {
        bestLength = length;
        bestDistance = d;
      }
    }
    std::size_t run = 1;
    while (i + run < in.size() && run < 255 && in[i + run] == in[i]) ++run;
    // A match costs two output bytes, a run three and each literal two. On equal length the match
    // is therefore taken.
    if (bestLength >= 3 && bestLength >= run) {
      out.push_back(static_cast<uint8_t>(bestDistance));
      out.push_back(static_cast<uint8_t>(bestLength));
      i += bestLength;
    } else if (run >= 3) {
      out.push_back(0xFF);
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(in[i]);
      i += run;
    } else {
      out.push_back(0x00);
      out.push_back(in[i]);
      ++i;
    }
  }
  return out;
}

Bytes writeSongFile(const SongModel& model) {
  const std::vector<int32_t> dictionary = buildDictionary(model);
  Bytes body;
  Bytes codd;
  for (uint32_t v = DICTIONARY_SIGNATURE, k = 0; k < 4; ++k, v >>= 8) codd.push_back(static_cast<uint8_t>(v));
  codd.push_back(static_cast<uint8_t>(dictionary.size()));
  for (int32_t code : dictionary) {
    for (int32_t k = 0; k < 4; ++k) codd.push_back(static_cast<uint8_t>(static_cast<uint32_t>(code) >> (8 * k)));
  }
  chunk(body, "CODD", codd);
  // Group chunks hold the highest index, not the count, so an empty list gives -1.
  chunk(body, "SMPG", words({static_cast<int64_t>(model.samples.size()) - 1}));
  chunk(body, "ENVG", words({static_cast<int64_t>(model.envelopes.size()) - 1}));
  chunk(body, "INSG", words({static_cast<int64_t>(model.instruments.size()) - 1}));
  chunk(body, "PATG", words({static_cast<int64_t>(model.patterns.size()) - 1}));
  for (std::size_t i = 0; i < model.samples.size(); ++i) {
    Bytes c = sampleChunks(model.samples[i], static_cast<int32_t>(i));
    body.insert(body.end(), c.begin(), c.end());
  }
  for (std::size_t i = 0; i < model.envelopes.size(); ++i) {
    Bytes c = envelopeChunks(model.envelopes[i], static_cast<int32_t>(i));
    body.insert(body.end(), c.begin(), c.end());
  }
  for (std::size_t i = 0; i < model.instruments.size(); ++i) {
    Bytes c = instrumentChunks(model.instruments[i], static_cast<int32_t>(i));
    body.insert(body.end(), c.begin(), c.end());
  }
  for (std::size_t i = 0; i < model.patterns.size(); ++i) {
    Bytes c = patternChunks(model.patterns[i], static_cast<int32_t>(i), dictionary);
    body.insert(body.end(), c.begin(), c.end());
  }
  chunk(body, "SEQI", words({0, static_cast<int64_t>(model.order.size())}));
  Bytes order = words({0});
  tag(order, "SCT0");
  for (int32_t p : model.order) appendUnsignedNumber(order, static_cast<uint32_t>(p));
  chunk(body, "SEQD", order);

  Bytes file;
  be32(file, static_cast<uint32_t>(model.tuneStarts.size()));
  for (int32_t start : model.tuneStarts) {
    const uint16_t value = static_cast<uint16_t>(start - 1);
    file.push_back(static_cast<uint8_t>(value >> 8));
    file.push_back(static_cast<uint8_t>(value));
  }
  const std::size_t containerAt = file.size();
  tag(file, "QRX3");
  // The first word is filled in below, once the body has been appended and the size is known; the
  // second stays zero.
  be32(file, 0);
  be32(file, 0);
  file.insert(file.end(), body.begin(), body.end());
  writeBe32(file.data() + containerAt + 4, static_cast<uint32_t>(file.size() - 8));
  return file;
}

}  // namespace zev::data
