#pragma once
// A song as the compiler builds it from the notation, before it is written as a song file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zev::data {

struct SampleDef {
  std::string name;
  std::vector<int16_t> data;
  uint32_t loopMode = 0;  // 0 none, 1 forward, 2 ping-pong
  int32_t loopStart = 0;
  int32_t loopEnd = 0;
  int32_t volume = 0x10000;
  int32_t pan = 0;
  uint32_t rate = 44100u << 16;  // 16.16
  int32_t rootPitch = 15360;
  int32_t bits = 16;  // stored as 8- or 16-bit values
};

struct EnvelopeDef {
  std::string name;
  std::vector<int32_t> values;
  int32_t flags = 0;  // bit 0 loop, bit 4 sustain
  int32_t sustainStart = 0;
  int32_t sustainEnd = 0;
  int32_t loopStart = 0;
  int32_t loopEnd = 0;
};

struct ModulationDef {
  int32_t enabled = 0;
  int32_t waveform = 0;
  int32_t depth = 0;
  int32_t speed = 0;
  int32_t rampSpeed = 0x10000;
};

struct InstrumentDef {
  std::string name;
  int32_t keyMap[128] = {};
  int32_t volumeEnvelope = -1;
  int32_t panEnvelope = -1;
  int32_t pitchEnvelope = -1;
  int32_t fadeOutSpeed = 0;
  ModulationDef vibrato;
  ModulationDef tremolo;
};

struct EventDef {
  int32_t time;  // row * 256 + tick
  int32_t channel;
  int32_t code;
  int32_t parameter;
};

struct PatternDef {
  std::string name;
  std::vector<EventDef> events;  // in playing order; the leading record is not included
};

struct SongModel {
  std::vector<SampleDef> samples;
  std::vector<EnvelopeDef> envelopes;
  std::vector<InstrumentDef> instruments;
  std::vector<PatternDef> patterns;
  std::vector<int32_t> order;                   // pattern index per order position
  std::map<std::string, int32_t> orderLabels;   // label -> order position
  std::vector<int32_t> tuneStarts;              // order position per tune
};

}  // namespace zev::data
