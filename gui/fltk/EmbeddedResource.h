// The program's own resources (the message window's pictures and the application icon),
// built into the program from the files in resources/. Names match regardless of case, as
// resource names always have; a name that is not there gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vorda::gui {

struct EmbeddedResource {
  const char* name;  // the file name without its extension
  const unsigned char* data;
  std::size_t size;
};

extern const EmbeddedResource embeddedResources[];
extern const std::size_t embeddedResourceCount;

std::optional<std::span<const std::uint8_t>> FindEmbeddedResource(std::string_view name);

}  // namespace vorda::gui
