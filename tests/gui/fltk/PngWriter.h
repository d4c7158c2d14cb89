// Writes 8-bit RGB pixels (top row first) as a PNG file, for the screenshots the GUI tests
// leave for a person to look at. Throws std::runtime_error naming the path on failure.
#pragma once

#include <filesystem>
#include <vector>

namespace vorda::testing {

void WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<unsigned char>& rgb);

}  // namespace vorda::testing
