#include "dialog/DialogDriver.h"

namespace vorda {
namespace {

// HideProgress tidies up after any dialog, however many buttons it had; no dialog of the
// installer has more.
constexpr int buttonsFreedByHideProgress = 5;

}  // namespace

// Every showing starts from the same size, so one dialog's widening never carries over to
// the next.
void DialogDriver::ResetWindow(int progressBarHeight) {
  widgets_.SetClientSize(WindowGeometry::resetClientWidth, WindowGeometry::resetClientHeight);
  widgets_.SetPicPanelWidth(WindowGeometry::pictureStripWidth);
  widgets_.SetProgressBarHeight(progressBarHeight);
}

void DialogDriver::ApplyLayout(const MessageLayout& layout) {
  widgets_.SetClientSize(layout.clientWidth, layout.clientHeight);
  widgets_.SetPicPanelWidth(layout.pictureStripWidth);
  widgets_.SetProgressBarHeight(layout.progressBarHeight);
  if (layout.caption) widgets_.SetCaption(*layout.caption);
  if (layout.picture) widgets_.SetPicture(*layout.picture);
  widgets_.SetMemoLines(layout.memoLines);
}

int DialogDriver::MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                                TLanguageCode language) {
  // The reset size comes first, so the layout measures against the memo it will fill.
  ResetWindow(0);
  widgets_.SetMemoLines({});
  const MessageLayout layout = LayOutMessage(text, kind, buttons, language, yesCaption_, widgets_);
  ApplyLayout(layout);
  for (const ButtonPlacement& placement : layout.buttons) widgets_.AddButton(placement);

  // A visible window cannot become modal: it may be showing as the progress display, which
  // the message takes over and which is not restored afterwards.
  widgets_.Hide();
  widgets_.CentreOnScreen();
  const int result =
      widgets_.RunModal(layout.buttons.empty() ? std::string() : layout.buttons.front().name);

  widgets_.SetMemoLines({});
  for (const ButtonPlacement& placement : layout.buttons) widgets_.FreeButton(placement.name);
  return result;
}

void DialogDriver::ShowProgress(const std::string& text, int percent, TLanguageCode language,
                                ProgressKind kind) {
  ResetWindow(WindowGeometry::progressBarHeight);
  ApplyLayout(LayOutProgress(widgets_.MemoLines(), text, language, kind, widgets_));
  SetProgress(percent);
  // A display already showing stays where the user put it.
  if (!widgets_.IsShowing()) widgets_.CentreOnScreen();
  widgets_.ShowModeless();
}

void DialogDriver::SetProgress(int percent) {
  widgets_.SetProgress(percent);
}

void DialogDriver::HideProgress() {
  widgets_.Hide();
  widgets_.SetMemoLines({});
  for (int k = 1; k <= buttonsFreedByHideProgress; ++k) {
    widgets_.FreeButton("but" + std::to_string(k));
  }
}

}  // namespace vorda
