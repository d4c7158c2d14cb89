// The installer's windows on FLTK: the message and progress window (Form2, driven by the
// dialog driver), the folder browser, pending-event processing and the cursor. GUI thread
// only. MessageDialog runs a nested event loop; the progress display returns at once.
#pragma once

#include "dialog/DialogDriver.h"
#include "gui/fltk/Form2.h"

namespace vorda::gui {

class FltkUserInterface : public DialogDriver {
 public:
  explicit FltkUserInterface(Tform2& form) : DialogDriver(form), form_(form) {}

  void ProcessMessages() override;
  void SetCursor(CursorShape shape) override;
  std::optional<std::string> BrowseForFolder(const std::string& root,
                                             const std::string& title) override;

  // The window itself, for those that look at or answer a dialog while it shows.
  Tform2& Form() { return form_; }

 private:
  void ApplyCursor();

  Tform2& form_;
  CursorShape cursor_ = CursorShape::Default;
};

}  // namespace vorda::gui
