// Feeds arbitrary bytes to the picture decoder: it must refuse or decode, never read out
// of bounds, and a decoded picture must hold exactly width * height RGBA pixels.
#include <cstdint>
#include <cstdlib>

#include "gui/fltk/BmpDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto picture = vorda::gui::DecodeBmp({data, size});
  if (picture) {
    const auto pixels =
        static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height);
    if (picture->width <= 0 || picture->height <= 0 || picture->rgba.size() != pixels * 4) {
      std::abort();
    }
  }
  return 0;
}
