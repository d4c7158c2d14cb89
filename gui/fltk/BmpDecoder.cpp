/*
 * Turns the bytes of a bitmap into an RGBA picture in one pass over the input. DecodeBmp first
 * checks the headers, reads the palette if the depth needs one, and proves that the pixel rows lie
 * within the input, all before it allocates the result. Only then does it fetch pixels through one
 * lambda, which hides row order and depth from the loop. The readers at the top check no bounds,
 * so those checks must stay ahead of them.
 */
#include "gui/fltk/BmpDecoder.h"

#include <array>
#include <cstddef>

namespace vorda::gui {
namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::size_t minimumInfoHeaderSize = 40;
constexpr std::uint32_t uncompressed = 0;

// Assembles the value low byte first, whatever the byte order of the machine. The caller must
// ensure that at + 3 lies inside the span.
std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

using Rgb = std::array<std::uint8_t, 3>;

}  // namespace

std::optional<DecodedPicture> DecodeBmp(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < fileHeaderSize + minimumInfoHeaderSize) return std::nullopt;
  if (bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const std::uint32_t pixelOffset = Read32(bytes, 10);
  const std::uint32_t infoSize = Read32(bytes, 14);
  // The size check above keeps this subtraction from wrapping.
  if (infoSize < minimumInfoHeaderSize || infoSize > bytes.size() - fileHeaderSize) {
    return std::nullopt;
  }
  const auto width = static_cast<std::int32_t>(Read32(bytes, 18));
  const auto storedHeight = static_cast<std::int32_t>(Read32(bytes, 22));
  const std::uint16_t planes = Read16(bytes, 26);
  const std::uint16_t bitsPerPixel = Read16(bytes, 28);
  const std::uint32_t compression = Read32(bytes, 30);
  std::uint32_t coloursUsed = Read32(bytes, 46);

  if (planes != 1 || compression != uncompressed) return std::nullopt;
  if (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) return std::nullopt;
  if (width <= 0 || width > largestPictureSide) return std::nullopt;
  // Bounding the height before it is negated below matters: the lowest 32-bit value has no
  // positive counterpart.
  if (storedHeight == 0 || storedHeight < -largestPictureSide ||
      storedHeight > largestPictureSide) {
    return std::nullopt;
  }
  const bool bottomUp = storedHeight > 0;
  const int height = bottomUp ? storedHeight : -storedHeight;

  std::vector<Rgb> palette;
  if (bitsPerPixel <= 8) {
    const std::uint32_t most = 1u << bitsPerPixel;
    // Zero stands for a full table, so 4 bits per pixel then gives 16 entries.
    if (coloursUsed == 0 || coloursUsed > most) coloursUsed = most;
    const std::size_t paletteAt = fileHeaderSize + infoSize;
    if (paletteAt + std::size_t{coloursUsed} * 4 > bytes.size()) return std::nullopt;
    for (std::uint32_t i = 0; i < coloursUsed; ++i) {
      const std::size_t at = paletteAt + std::size_t{i} * 4;
      palette.push_back({bytes[at + 2], bytes[at + 1], bytes[at]});  // stored blue, green, red
    }
  }

  // Five pixels of 4 bits are 20 bits: (20 + 31) / 32 is 1, so the row takes 4 bytes.
  const std::size_t rowBytes =
      ((static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32) * 4;  // padded to 4 bytes
  const std::size_t pixelBytes = rowBytes * static_cast<std::size_t>(height);
  // Subtracting after the first test avoids a sum that could wrap. This check covers every pixel
  // read below.
  if (pixelOffset > bytes.size() || bytes.size() - pixelOffset < pixelBytes) return std::nullopt;

  DecodedPicture picture;
  picture.width = width;
  picture.height = height;
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  picture.rgba.resize(pixels * 4);

  auto pixelAt = [&](int x, int y) -> std::optional<Rgb> {  // y counts from the top
    // In a bottom-up picture 32 rows high, y = 0 reads stored row 31.
    const int storedRow = bottomUp ? height - 1 - y : y;
    const std::size_t row = pixelOffset + rowBytes * static_cast<std::size_t>(storedRow);
    const auto column = static_cast<std::size_t>(x);
    std::size_t index = 0;
    switch (bitsPerPixel) {
      case 24: {
        const std::size_t at = row + column * 3;
        return Rgb{bytes[at + 2], bytes[at + 1], bytes[at]};
      }
      case 8:
        index = bytes[row + column];
        break;
      default: {
        const std::uint8_t pair = bytes[row + column / 2];
        // The left pixel of a pair is in the high half: 0x3A gives index 3, then 10.
        index = (column % 2 == 0) ? pair >> 4 : pair & 0x0f;
        break;
      }
    }
    // A short palette can leave indexes without a colour: with 10 entries, index 12 refuses the
    // whole picture.
    if (index >= palette.size()) return std::nullopt;
    return palette[index];
  };

  const std::optional<Rgb> background = pixelAt(0, height - 1);
  if (!background) return std::nullopt;
  std::size_t out = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::optional<Rgb> colour = pixelAt(x, y);
      if (!colour) return std::nullopt;
      picture.rgba[out++] = (*colour)[0];
      picture.rgba[out++] = (*colour)[1];
      picture.rgba[out++] = (*colour)[2];
      picture.rgba[out++] = *colour == *background ? 0 : 255;
    }
  }
  return picture;
}

}  // namespace vorda::gui
