/*
 * Looks up embedded resources by exact name in a linear scan and returns an empty span for unknown
 * names.
 */
#include "platform/resources.h"

namespace zev::platform {

std::span<const uint8_t> findResource(std::string_view name) {
  for (std::size_t i = 0; i < embeddedResourceCount; ++i) {
    if (name == embeddedResources[i].name)
      return {reinterpret_cast<const uint8_t*>(embeddedResources[i].data), embeddedResources[i].size};
  }
  return {};
}

}  // namespace zev::platform
