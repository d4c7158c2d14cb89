// The message and progress window's side of the UserInterface, once for every toolkit: it
// resets the window, lays the message out, makes and frees the buttons, puts the focus on
// the leftmost one, runs the modal showing, and lets a message take the window over from
// the progress display. It owns the Yes caption, which stays set for the rest of the run
// once the payload installation has set it. A toolkit derives from it, hands it its
// widgets, and adds only its event processing, cursor and folder browser.
#pragma once

#include <string>

#include "dialog/DialogWidgets.h"
#include "dialog/UserInterface.h"

namespace vorda {

class DialogDriver : public UserInterface {
 public:
  explicit DialogDriver(DialogWidgets& widgets) : widgets_(widgets) {}

  int MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                    TLanguageCode language) override;
  void ShowProgress(const std::string& text, int percent, TLanguageCode language,
                    ProgressKind kind) override;
  void SetProgress(int percent) override;
  void HideProgress() override;
  void SetYesCaption(const std::string& caption) override { yesCaption_ = caption; }

  const std::string& YesCaption() const { return yesCaption_; }

 private:
  void ResetWindow(int progressBarHeight);
  void ApplyLayout(const MessageLayout& layout);

  DialogWidgets& widgets_;
  std::string yesCaption_;
};

}  // namespace vorda
