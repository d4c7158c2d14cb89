/*
 * Finds a resource by walking the built-in table in order; the first matching name wins, and the
 * span returned points at the table's data without copying it.
 */
#include "gui/fltk/EmbeddedResource.h"

#include <algorithm>
#include <cctype>

namespace vorda::gui {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // The casts matter because toupper is undefined for negative char values.
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<std::span<const std::uint8_t>> FindEmbeddedResource(std::string_view name) {
  for (std::size_t i = 0; i < embeddedResourceCount; ++i) {
    const EmbeddedResource& resource = embeddedResources[i];
    if (SameIgnoringCase(resource.name, name)) {
      return std::span<const std::uint8_t>(resource.data, resource.size);
    }
  }
  return std::nullopt;
}

}  // namespace vorda::gui
