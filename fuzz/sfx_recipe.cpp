// The effect recipe parser on arbitrary text; short recipes are rendered as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/data/sfx_synth.h"

// A recipe that parses is rendered only while its longest voice stays short.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zev::data::SynthRecipe recipe;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (zev::data::parseRecipe(text, recipe, error)) {
    double longest = recipe.length;
    // A voice can outlast the recipe's own length, so its stages are added up.
    for (const auto& v : recipe.voices) longest = std::max(longest, v.delay + v.attack + v.decay + v.hold + v.release);
    // At a rate of 8000, a longest time of 2.5 gives 20000 and is skipped.
    if (longest * recipe.rate < 20000) zev::data::synthesize(recipe);
  } else if (error.empty()) {
    // A refusal has to say why.
    __builtin_trap();
  }
  return 0;
}
