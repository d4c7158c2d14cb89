// Decodes the program's bitmap pictures: uncompressed Windows BMP files with 4, 8 or 24
// bits per pixel, stored bottom-up or top-down. The result is RGBA, top row first, with
// every pixel of the bottom-left pixel's colour made fully transparent (the picture's
// background). Toolkit-free; any input that is not such a file, or is cut short, gives
// nothing rather than a partial picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorda::gui {

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Pictures larger than this are refused; ours are 32x32.
inline constexpr int largestPictureSide = 1024;

std::optional<DecodedPicture> DecodeBmp(std::span<const std::uint8_t> bytes);

}  // namespace vorda::gui
