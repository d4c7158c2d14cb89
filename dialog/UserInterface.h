// The seam through which the install engine reaches the screen: the message and progress
// window, the folder browser, pending-message processing and the cursor. The FLTK and
// Win32 windows implement it; tests use a scripted fake.
#pragma once

#include <optional>
#include <string>

#include "dialog/Dialog.h"

namespace vorda {

enum class CursorShape { Default, Hourglass };

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // Shows the message window modally; returns idOk, idCancel, idYes or idNo, and idCancel
  // when the window is closed any other way. Texts are UTF-8 with LF CR line breaks.
  virtual int MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                            TLanguageCode language) = 0;

  // When not empty, replaces the caption of every Yes button of later dialogs, in both
  // languages. The payload installation sets it; nothing clears it during a run.
  virtual void SetYesCaption(const std::string& caption) = 0;

  // The non-blocking progress display, captioned by what it shows under way.
  virtual void ShowProgress(const std::string& text, int percent, TLanguageCode language,
                            ProgressKind kind) = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void HideProgress() = 0;

  // Lets the windows repaint during long work on the GUI thread.
  virtual void ProcessMessages() = 0;

  virtual void SetCursor(CursorShape shape) = 0;

  // The folder browser, rooted at `root`, with `title` (LF CR allowed) as the instruction.
  // Returns the chosen folder, or nothing when the browser was closed without a choice.
  virtual std::optional<std::string> BrowseForFolder(const std::string& root,
                                                     const std::string& title) = 0;
};

}  // namespace vorda
