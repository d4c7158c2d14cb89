// The font of both windows: the nearest sans font this system has (FLTK's Helvetica face,
// which Xft maps to the system's sans font) at 11 pixels.
#pragma once

#include <FL/Enumerations.H>

namespace vorda::gui {

inline constexpr Fl_Font windowFont = FL_HELVETICA;
inline constexpr Fl_Fontsize windowFontSize = 11;

}  // namespace vorda::gui
