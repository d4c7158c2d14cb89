/*
 * Answers the installer's dialogs without a user and draws its progress on a single text line.
 * ShowProgress and SetProgress store their values and go through Draw, which writes only to a
 * terminal. While drawn_ is set that line is still open, and HideProgress ends it before a message
 * is printed.
 */
#include "tools/vorda-pack/HeadlessUserInterface.h"

#include "tools/vorda-pack/ToolPlatform.h"

namespace vorda::pack {

HeadlessUserInterface::HeadlessUserInterface(std::FILE* out)
    : out_(out), terminal_(IsTerminal(out)) {}

int HeadlessUserInterface::MessageDialog(const std::string& text, TDialogKind kind,
                                         TDialogButtons buttons, TLanguageCode) {
  HideProgress();
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The messages break lines with LF CR; a terminal wants LF alone.
    plain += text[i];
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
  }
  const char* label = kind == dkError ? "error: " : kind == dkWarning ? "warning: " : "";
  std::fprintf(out_, "vorda-pack: %s%s\n", label, plain.c_str());
  // The most cautious button offered wins: with Yes, No and Cancel the answer is idCancel, and
  // idYes remains when none of the other three is offered.
  if (buttons & dbCancel) return idCancel;
  if (buttons & dbNo) return idNo;
  if (buttons & dbOk) return idOk;
  return idYes;
}

void HeadlessUserInterface::ShowProgress(const std::string& text, int percent, TLanguageCode) {
  text_ = text;
  percent_ = percent;
  Draw();
}

void HeadlessUserInterface::SetProgress(int percent) {
  // An unchanged percentage is drawn again only when no line is standing, as after a message.
  if (percent == percent_ && drawn_) return;
  percent_ = percent;
  Draw();
}

void HeadlessUserInterface::HideProgress() {
  if (drawn_) std::fprintf(out_, "\n");
  drawn_ = false;
}

void HeadlessUserInterface::Draw() {
  if (!terminal_) return;
  std::fprintf(out_, "\r%s %3d%%", text_.c_str(), percent_);
  std::fflush(out_);
  drawn_ = true;
}

}  // namespace vorda::pack
