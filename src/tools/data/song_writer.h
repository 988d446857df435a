#pragma once
// Writes a compiled song as a song file: the tune index and the chunked container. Each pattern
// is stored in whichever of the two encodings is smaller. The same model always gives the same
// bytes.

#include <cstdint>
#include <vector>

#include "tools/data/song_model.h"

namespace zev::data {

std::vector<uint8_t> writeSongFile(const SongModel& model);

// The pattern encodings on their own (the compact one against a dictionary of event codes).
std::vector<uint8_t> encodeCompactPattern(const std::vector<EventDef>& events,
                                          const std::vector<int32_t>& dictionary);
// Empty when an event does not fit the packed form's fields.
std::vector<uint8_t> encodePackedPattern(const std::vector<EventDef>& events);
std::vector<uint8_t> packPatternBytes(const std::vector<uint8_t>& bytes);

void appendUnsignedNumber(std::vector<uint8_t>& out, uint32_t value);
void appendSignedNumber(std::vector<uint8_t>& out, int32_t value);

}  // namespace zev::data
