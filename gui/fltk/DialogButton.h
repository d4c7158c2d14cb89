// A push button of the message window's row, made for one dialog. It carries its name
// ("but1", ...) and the result it ends the dialog with. Enter presses it when it has the
// focus (as Space does), Tab and Shift+Tab move the focus round the row; its caption is
// shown as given, with no shortcut or symbol marks.
#pragma once

#include "gui/fltk/PushButton.h"

#include <string>

namespace vorda::gui {

class DialogButton : public PushButton {
 public:
  DialogButton(int x, int y, int width, int height, std::string name, const std::string& caption,
               int result);

  const std::string& Name() const { return name_; }
  int Result() const { return result_; }
  std::string Caption() const { return caption_; }

  int handle(int event) override;

 private:
  void FocusNextInRow(bool backwards);

  std::string name_;
  std::string caption_;
  int result_;
};

}  // namespace vorda::gui
