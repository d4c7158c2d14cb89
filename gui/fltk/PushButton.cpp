/*
 * Turns Enter on the focused, active button into a click and leaves every other event to FLTK.
 */
#include "gui/fltk/PushButton.h"

#include <FL/Fl.H>

namespace vorda::gui {

int PushButton::handle(int event) {
  if (event == FL_KEYBOARD && Fl::focus() == this && active_r() &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
    simulate_key_action();
    do_callback();
    return 1;
  }
  return Fl_Button::handle(event);
}

}  // namespace vorda::gui
