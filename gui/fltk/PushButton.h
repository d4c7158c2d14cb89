// A push button as the platform's own behave: Enter presses it while it has the focus, as
// Space does (FLTK's plain button answers Space only).
#pragma once

#include <FL/Fl_Button.H>

namespace vorda::gui {

class PushButton : public Fl_Button {
 public:
  using Fl_Button::Fl_Button;

  int handle(int event) override;
};

}  // namespace vorda::gui
