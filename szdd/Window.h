// The constants of the SZDD window and the text the compressor searches: the 4,096
// spaces the window starts with, followed by the input, so that a match may reach into
// the initial spaces and overlap the bytes it produces like any other.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The initial spaces and then `data`; input byte i sits at text index WindowSize + i.
std::vector<std::uint8_t> MakeSearchText(std::span<const std::uint8_t> data);

}  // namespace vorda::szdd
