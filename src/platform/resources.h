#pragma once
// Named program resources, embedded into the program at build time (cmake zev_embed_resources).
// The icon is the resource named "101" (a PNG); the demo recording is "DEMO_DATA".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zev::platform {

struct EmbeddedResource {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// Defined, with findResource, by the generated resource library linked into the program.
extern const EmbeddedResource embeddedResources[];
extern const std::size_t embeddedResourceCount;

// The resource's bytes, or an empty span (data() == nullptr) when the program has no such
// resource. Names compare exactly.
std::span<const uint8_t> findResource(std::string_view name);

}  // namespace zev::platform
