// Loads one of the program's pictures by name (any case) as an FLTK image whose
// background colour is transparent. A picture that is missing or cannot be decoded gives
// nothing, so the caller shows no picture.
#pragma once

#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <string_view>
#include <vector>

namespace vorda::gui {

// Owns the pixels an Fl_RGB_Image only points at.
class Picture {
 public:
  static std::unique_ptr<Picture> Load(std::string_view name);

  Fl_RGB_Image& Image() { return *image_; }
  int Width() const { return image_->w(); }
  int Height() const { return image_->h(); }

 private:
  Picture(std::vector<unsigned char> rgba, int width, int height);

  std::vector<unsigned char> rgba_;
  std::unique_ptr<Fl_RGB_Image> image_;
};

}  // namespace vorda::gui
