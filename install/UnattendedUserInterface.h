// The windows of the installer for runs without a person at the screen: every message
// goes to a stream (standard error) as plain text, headed by the program's name and the
// dialog kind as a word in the run's language, and every question gets the answer fixed
// before the run, so a run never waits for anyone:
// - the licence agreement (the installer's Yes/No question) is accepted only when the
//   answers say so;
// - the question after a file could not be created (Cancel/Yes) is answered Yes a few
//   times, a wait apart, then Cancel;
// - any other question gets Cancel, else No, else OK; a message with OK alone gets OK.
// Progress is drawn as a percentage only when the stream is a terminal. With `quiet` only
// errors are shown, and the question that ends the run, so its reason is never lost.
// The folder browser is never shown: it answers that nothing was chosen.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "dialog/UserInterface.h"

namespace vorda {

struct UnattendedAnswers {
  std::string program = "vorda-setup";  // heads every line
  bool acceptAgreement = false;
  int retries = 0;  // Yes answers to the cannot-create question before Cancel
  std::chrono::milliseconds retryWait{1000};
  bool quiet = false;
  bool terminal = false;  // whether the stream is a terminal (progress is drawn)
};

class UnattendedUserInterface : public UserInterface {
 public:
  UnattendedUserInterface(std::FILE* out, UnattendedAnswers answers);

  int MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                    TLanguageCode language) override;
  // No button is ever shown, so no caption is either.
  void SetYesCaption(const std::string&) override {}
  void ShowProgress(const std::string& text, int percent, TLanguageCode language,
                    ProgressKind kind) override;
  void SetProgress(int percent) override;
  void HideProgress() override;
  void ProcessMessages() override {}
  void SetCursor(CursorShape) override {}
  std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }

  // The kind of a dialog as the word that heads its line, in the given language.
  static const char* KindWord(TDialogKind kind, TLanguageCode language);

 private:
  void Print(const std::string& text, TDialogKind kind, TLanguageCode language);
  void Draw();

  std::FILE* out_;
  UnattendedAnswers answers_;
  int retried_ = 0;
  bool drawn_ = false;
  std::string text_;
  int percent_ = 0;
};

}  // namespace vorda
