#include "szdd/Window.h"

#include <algorithm>

namespace vorda::szdd {

std::vector<std::uint8_t> MakeSearchText(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> text(WindowSize + data.size(), ' ');
  std::copy(data.begin(), data.end(), text.begin() + WindowSize);
  return text;
}

}  // namespace vorda::szdd
