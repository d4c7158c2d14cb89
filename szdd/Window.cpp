/*
 * Builds the buffer that matches are searched in, reserving its final size first so that the three
 * appends allocate once.
 */
#include "szdd/Window.h"

#include <algorithm>

namespace vorda::szdd {

std::vector<std::uint8_t> MakeSearchText(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> text;
  text.reserve(WindowSize + data.size() + SearchTextPadding);
  text.resize(WindowSize, ' ');
  text.insert(text.end(), data.begin(), data.end());
  text.resize(text.size() + SearchTextPadding, ' ');
  return text;
}

}  // namespace vorda::szdd
