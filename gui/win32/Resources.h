// The program's resources as the windows use them: the dialog pictures by name, and the
// application icon. Both come from the module's own resources (compiled by windres from
// resources/); a name that is not there gives nothing.
#pragma once

#include <string>

#include "platform/win32/WindowsApi.h"

namespace vorda::gui {

// A bitmap loaded by name; resource names match regardless of case.
class Bitmap {
 public:
  explicit Bitmap(const std::string& name);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  HBITMAP Get() const { return bitmap_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Draws the picture centred in `area`, leaving out its background: the colour of its
  // bottom-left pixel.
  void DrawTransparentCentred(HDC target, const RECT& area) const;

 private:
  HBITMAP bitmap_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

HICON ApplicationIcon();

}  // namespace vorda::gui
