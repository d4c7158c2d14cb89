// The installer's windows on FLTK: the message and progress window (Form2, driven by the
// dialog driver), the folder browser, pending-event processing and the cursor. GUI thread
// only. MessageDialog runs a nested event loop; the progress display returns at once.
// The folder browser speaks the language of the last message or progress shown: the
// engine always asks about the folder in the run's language before it offers the browser.
#pragma once

#include "dialog/DialogDriver.h"
#include "gui/fltk/Form2.h"

namespace vorda::gui {

class FltkUserInterface : public DialogDriver {
 public:
  explicit FltkUserInterface(Tform2& form) : DialogDriver(form), form_(form) {}

  int MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                    TLanguageCode language) override;
  void ShowProgress(const std::string& text, int percent, TLanguageCode language,
                    ProgressKind kind) override;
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
  // German, the run's language when none is chosen, until a message says otherwise.
  TLanguageCode language_ = langGerman;
};

}  // namespace vorda::gui
