#pragma once
// Sample synthesis for the song compiler: pulse, square, triangle, saw and sine cycles, noise,
// drums, FM tones and literal data, each from the parameters of its definition line.

#include <string>

#include "tools/data/song_model.h"
#include "tools/data/song_values.h"

namespace zev::data {

// Fills out (data, loop, rate, root, default volume and pan, storage bits) from a kind and its
// parameters. False with a message for an unknown kind, parameter or value.
bool synthesizeSample(const std::string& kind, const Params& params, SampleDef& out,
                      std::string& error);

}  // namespace zev::data
