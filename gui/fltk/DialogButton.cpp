#include "gui/fltk/DialogButton.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include "gui/fltk/WindowFont.h"

namespace vorda::gui {
namespace {

// FLTK reads "@" as the start of a symbol in labels; "@@" shows one "@".
std::string PlainLabel(const std::string& caption) {
  std::string label;
  for (char c : caption) {
    label += c;
    if (c == '@') label += '@';
  }
  return label;
}

}  // namespace

DialogButton::DialogButton(int x, int y, int width, int height, std::string name,
                           const std::string& caption, int result)
    : PushButton(x, y, width, height), name_(std::move(name)), caption_(caption), result_(result) {
  copy_label(PlainLabel(caption).c_str());
  clear_flag(SHORTCUT_LABEL);  // an "&" in a caption is shown, not taken as a shortcut
  labelfont(windowFont);
  labelsize(windowFontSize);
}

int DialogButton::handle(int event) {
  if (event == FL_KEYBOARD && Fl::focus() == this && Fl::event_key() == FL_Tab &&
      parent() != nullptr) {
    FocusNextInRow(Fl::event_shift() != 0);
    return 1;
  }
  return PushButton::handle(event);
}

// FLTK would leave the focus on the last button of the row; the message box's Tab comes
// back round to the first, as on Windows.
void DialogButton::FocusNextInRow(bool backwards) {
  const Fl_Group& row = *parent();
  const int count = row.children();
  const int at = row.find(this);
  const int step = backwards ? count - 1 : 1;
  for (int k = 1; k < count; ++k) {
    if (row.child((at + k * step) % count)->take_focus()) return;
  }
}

}  // namespace vorda::gui
