#include "gui/fltk/DialogButton.h"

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

}  // namespace vorda::gui
