/*
 * Finds a picture's bytes by name, decodes them and wraps the pixels as an image; a failure of
 * either step gives null.
 */
#include "gui/fltk/Picture.h"

#include "gui/fltk/BmpDecoder.h"
#include "gui/fltk/EmbeddedResource.h"

namespace vorda::gui {

// rgba_ is declared first, so its pixels exist before image_ points at them.
Picture::Picture(std::vector<unsigned char> rgba, int width, int height)
    : rgba_(std::move(rgba)),
      image_(std::make_unique<Fl_RGB_Image>(rgba_.data(), width, height, 4)) {}

std::unique_ptr<Picture> Picture::Load(std::string_view name) {
  const auto bytes = FindEmbeddedResource(name);
  if (!bytes) return nullptr;
  std::optional<DecodedPicture> decoded = DecodeBmp(*bytes);
  if (!decoded) return nullptr;
  return std::unique_ptr<Picture>(
      new Picture(std::move(decoded->rgba), decoded->width, decoded->height));
}

}  // namespace vorda::gui
