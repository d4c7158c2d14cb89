// A headless stand-in for the windows: it records every message, progress step, cursor
// change and browse, and answers dialogs and browsers from a script. An unscripted
// dialog fails the test and answers Cancel, so a flow that asks more than expected can
// never loop for ever.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialog/UserInterface.h"

namespace vorda::testing {

struct UiEvent {
  enum class Type { Message, ShowProgress, SetProgress, HideProgress, Browse, Cursor };
  Type type = Type::Message;
  std::string text;  // message text, progress text or browse title
  TDialogKind kind = dkInstaller;
  TDialogButtons buttons = 0;
  TLanguageCode language = 0;
  int percent = 0;  // progress
  ProgressKind progressKind = ProgressKind::Copying;
  std::string yesCaption;  // the Yes caption set when a message was shown
  CursorShape cursor = CursorShape::Default;
  int answer = 0;    // what the script answered a message
  std::string root;  // the browser's root folder
};

class ScriptedUserInterface : public UserInterface {
 public:
  // Answers for MessageDialog, used in order.
  void Answer(int result) { answers_.push_back(result); }
  // Answers computed when the dialog is shown (for actions at the moment of the question).
  void Answer(std::function<int(const UiEvent&)> answer) {
    dynamicAnswers_.push_back(std::move(answer));
  }
  // The folder browser's answers: a folder, or nothing for a browser closed without choice.
  void Browse(std::optional<std::string> folder) { browses_.push_back(std::move(folder)); }

  const std::vector<UiEvent>& Events() const { return events_; }
  std::vector<UiEvent> EventsOf(UiEvent::Type type) const;
  std::vector<std::string> MessageTexts() const;
  std::vector<int> ProgressValues() const;  // ShowProgress and SetProgress percents in order
  bool ScriptUsedUp() const {
    return answers_.empty() && dynamicAnswers_.empty() && browses_.empty();
  }
  CursorShape Cursor() const { return cursor_; }
  int ProcessMessagesCalls() const { return processMessagesCalls_; }
  bool ProgressVisible() const { return progressVisible_; }
  const std::string& YesCaption() const { return yesCaption_; }

  int MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                    TLanguageCode language) override;
  void SetYesCaption(const std::string& caption) override { yesCaption_ = caption; }
  void ShowProgress(const std::string& text, int percent, TLanguageCode language,
                    ProgressKind kind) override;
  void SetProgress(int percent) override;
  void HideProgress() override;
  void ProcessMessages() override { ++processMessagesCalls_; }
  void SetCursor(CursorShape shape) override;
  std::optional<std::string> BrowseForFolder(const std::string& root,
                                             const std::string& title) override;

 private:
  std::deque<int> answers_;
  std::deque<std::function<int(const UiEvent&)>> dynamicAnswers_;
  std::deque<std::optional<std::string>> browses_;
  std::vector<UiEvent> events_;
  CursorShape cursor_ = CursorShape::Default;
  int processMessagesCalls_ = 0;
  bool progressVisible_ = false;
  std::string yesCaption_;
};

}  // namespace vorda::testing
