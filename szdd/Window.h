// The constants of the SZDD window and the text the compressor searches: the 4,096
// spaces the window starts with, followed by the input, so that a match may reach into
// the initial spaces and overlap the bytes it produces like any other.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace vorda::szdd {

inline constexpr std::size_t WindowSize = 4096;
inline constexpr std::size_t WindowMask = WindowSize - 1;
inline constexpr std::size_t InitialWritePosition = 4080;
inline constexpr std::size_t MinimumMatch = 3;
inline constexpr std::size_t MaximumMatch = 18;

struct Match {
  std::size_t length = 0;    // 0 when there is none of at least MinimumMatch bytes
  std::size_t distance = 0;  // 1 to WindowSize bytes back
};

// Bytes after the end of a search text that word-wise comparisons may read.
inline constexpr std::size_t SearchTextPadding = 32;

// The initial spaces and then `data`; input byte i sits at text index WindowSize + i. The
// vector holds SearchTextPadding bytes more, which belong to no string.
std::vector<std::uint8_t> MakeSearchText(std::span<const std::uint8_t> data);

inline std::uint64_t Load64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// How many bytes from `from` on the two strings share, up to `limit`; reads whole words,
// so both strings must be followed by SearchTextPadding readable bytes.
inline std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t from,
                                std::size_t limit) {
  for (std::size_t length = from; length < limit; length += 8) {
    std::uint64_t difference = Load64(a + length) ^ Load64(b + length);
    if (difference != 0) {
      // The first differing byte is the lowest one in memory.
      int bits = std::endian::native == std::endian::little ? std::countr_zero(difference)
                                                            : std::countl_zero(difference);
      std::size_t common = length + static_cast<std::size_t>(bits) / 8;
      return std::min(common, limit);
    }
  }
  return limit;
}

}  // namespace vorda::szdd
