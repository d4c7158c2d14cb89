// The font of both windows: "MS Sans Serif" at height -11 (8 points), variable pitch.
// Owns the GDI font; creation cannot fail in a way we could act on (the system then picks
// a near match), so there is nothing to report.
#pragma once

#include "platform/win32/WindowsApi.h"

namespace vorda::gui {

class WindowFont {
 public:
  WindowFont();
  ~WindowFont();
  WindowFont(const WindowFont&) = delete;
  WindowFont& operator=(const WindowFont&) = delete;

  HFONT Get() const { return font_; }
  // Gives a window and all its children this font.
  void ApplyTo(HWND window) const;

 private:
  HFONT font_;
};

}  // namespace vorda::gui
