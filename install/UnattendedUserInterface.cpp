/*
 * Writes dialogs as text lines on one stream and answers them from the values fixed in answers_,
 * sharing that stream with a progress line redrawn in place. drawn_ records that such a line is
 * still open, so that Print can end it before a message starts. retried_ counts the Yes answers to
 * the Cancel/Yes question since the last SetProgress call.
 */
#include "install/UnattendedUserInterface.h"

#include <thread>

namespace vorda {

UnattendedUserInterface::UnattendedUserInterface(std::FILE* out, UnattendedAnswers answers)
    : out_(out), answers_(std::move(answers)) {}

const char* UnattendedUserInterface::KindWord(TDialogKind kind, TLanguageCode language) {
  switch (kind) {
    case dkWarning:
      return ByLanguage(language, "Warnung", "warning");
    case dkInformation:
      return ByLanguage(language, "Information", "information");
    case dkError:
      return ByLanguage(language, "Fehler", "error");
    case dkConfirmation:
      return ByLanguage(language, "Frage", "question");
    case dkInstaller:
      break;
  }
  return ByLanguage(language, "Installation", "installer");
}

void UnattendedUserInterface::Print(const std::string& text, TDialogKind kind,
                                    TLanguageCode language) {
  HideProgress();
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    plain += text[i];
    // The messages break lines with LF CR; a terminal wants LF alone.
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
  }
  std::fprintf(out_, "%s: %s: %s\n", answers_.program.c_str(), KindWord(kind, language),
               plain.c_str());
  std::fflush(out_);
}

int UnattendedUserInterface::MessageDialog(const std::string& text, TDialogKind kind,
                                           TDialogButtons buttons, TLanguageCode language) {
  int answer = idOk;
  if (kind == dkInstaller && buttons == (dbYes | dbNo)) {
    answer = answers_.acceptAgreement ? idYes : idNo;
  } else if (kind == dkInstaller && buttons == (dbCancel | dbYes)) {
    // With retries at 2, the first two questions get Yes, each after a wait, and the third gets
    // Cancel. The count then stays at 2, so later ones are cancelled without waiting until
    // SetProgress clears it.
    if (retried_ < answers_.retries) {
      ++retried_;
      std::this_thread::sleep_for(answers_.retryWait);
      answer = idYes;
    } else {
      answer = idCancel;
    }
  } else if (buttons & dbCancel) {
    answer = idCancel;
  } else if (buttons & dbNo) {
    answer = idNo;
  } else if (buttons & dbOk) {
    answer = idOk;
  } else {
    // Reached only when none of Cancel, No and OK is offered.
    answer = idYes;
  }
  bool endsRun = answer == idCancel || answer == idNo;
  // In quiet mode a retried question prints nothing while it is answered Yes; the final Cancel
  // prints it.
  if (!answers_.quiet || kind == dkError || endsRun) Print(text, kind, language);
  return answer;
}

void UnattendedUserInterface::ShowProgress(const std::string& text, int percent, TLanguageCode,
                                           ProgressKind) {
  text_ = text;
  percent_ = percent;
  Draw();
}

void UnattendedUserInterface::SetProgress(int percent) {
  // A file done: the next file that cannot be created gets its own retries.
  retried_ = 0;
  // An unchanged percentage is redrawn only after a message has closed the line.
  if (percent == percent_ && drawn_) return;
  percent_ = percent;
  Draw();
}

void UnattendedUserInterface::HideProgress() {
  if (drawn_) std::fprintf(out_, "\n");
  drawn_ = false;
}

void UnattendedUserInterface::Draw() {
  // drawn_ stays false here, so HideProgress adds no stray line break to a log or a quiet run.
  if (!answers_.terminal || answers_.quiet) return;
  std::fprintf(out_, "\r%s %3d%%", text_.c_str(), percent_);
  std::fflush(out_);
  drawn_ = true;
}

}  // namespace vorda
