// The windows of the installer for runs without a screen: messages go to standard error,
// every question is answered with Cancel (or the only button offered) so a run never
// waits for a user, and progress is drawn on standard error only when it is a terminal.
#pragma once

#include <cstdio>
#include <string>

#include "dialog/UserInterface.h"

namespace vorda::pack {

class HeadlessUserInterface : public UserInterface {
 public:
  explicit HeadlessUserInterface(std::FILE* out = stderr);

  int MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                    TLanguageCode language) override;
  // No button is ever shown, so no caption is either.
  void SetYesCaption(const std::string&) override {}
  void ShowProgress(const std::string& text, int percent, TLanguageCode language) override;
  void SetProgress(int percent) override;
  void HideProgress() override;
  void ProcessMessages() override {}
  void SetCursor(CursorShape) override {}
  std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }

 private:
  void Draw();

  std::FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  std::string text_;
  int percent_ = 0;
};

}  // namespace vorda::pack
