// The installer's windows on Win32: the message and progress window (Form2, driven by the
// dialog driver), the shell's folder browser, pending-message processing and the cursor.
// GUI thread only; COM must be initialised on it for the folder browser. MessageDialog
// runs a nested message loop; the progress display returns at once.
#pragma once

#include "dialog/DialogDriver.h"
#include "gui/win32/Form2.h"

namespace vorda::gui {

class Win32UserInterface : public DialogDriver {
 public:
  explicit Win32UserInterface(Tform2& form) : DialogDriver(form), form_(form) {}

  void ProcessMessages() override;
  void SetCursor(CursorShape shape) override;
  // The shell's browser, always rooted at My Computer (so `root` is not used), with the
  // title as its instruction, offering file-system folders only.
  std::optional<std::string> BrowseForFolder(const std::string& root,
                                             const std::string& title) override;

  Tform2& Form() { return form_; }
  CursorShape Cursor() const { return cursor_; }

 private:
  Tform2& form_;
  CursorShape cursor_ = CursorShape::Default;
};

}  // namespace vorda::gui
