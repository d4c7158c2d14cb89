// Form2 on Win32: the one window that is the installer's message box and its progress
// display. It keeps its strips (the panels) arranged as the client area changes, measures
// text with the window's font, counts display lines as its word-wrapping edit control
// does, and runs the modal loop with the keyboard rules of the message box: Enter presses
// the focused button, Tab moves along the row, Escape does nothing. What goes where, and
// when, is decided by the dialog driver in dialog/; this class only carries it out on
// Win32. Nothing here fails toward the caller: a picture that cannot be loaded leaves the
// picture empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialog/DialogWidgets.h"
#include "gui/win32/FormWindow.h"
#include "gui/win32/Resources.h"
#include "gui/win32/WindowFont.h"
#include "platform/win32/WindowsApi.h"

namespace vorda::gui {

class Tform2 : public DialogWidgets, public FormWindow {
 public:
  Tform2();
  ~Tform2() override;

  using FormWindow::Handle;
  HWND Memo1() const { return memo_; }
  HWND ProgressBar1() const { return progressBar_; }

  // TestLabel: the size one line takes in the window's font.
  Size MeasureLine(const std::string& line) const override;
  // The display lines one line takes in Memo1's kind of edit control at `width`.
  int DisplayLineCount(const std::string& line, int width) const override;

  void SetClientSize(int width, int height) override;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetPicPanelWidth(int width) override;
  int PicPanelWidth() const { return picPanelWidth_; }
  void SetProgressBarHeight(int height) override;
  int ProgressBarHeight() const { return progressBarHeight_; }
  void SetCaption(const std::string& caption) override;
  std::string Caption() const;
  void SetPicture(const std::string& name) override;
  bool HasPicture() const { return picture_ != nullptr && picture_->Get() != nullptr; }

  void SetMemoLines(const std::vector<std::string>& lines) override;
  const std::vector<std::string>& MemoLines() const override { return memoLines_; }
  // Display lines Memo1 shows now, as the edit control counts them.
  int MemoDisplayLines() const;
  RECT MemoRect() const;  // in client coordinates

  void AddButton(const ButtonPlacement& placement) override;
  HWND FindButton(const std::string& name) const;
  void FreeButton(const std::string& name) override;
  RECT BottomPanelRect() const;

  void SetProgress(int percent) override;
  int Progress() const;

  bool IsShowing() const override;
  void CentreOnScreen() override;
  void ShowModeless() override;
  void Hide() override;
  int RunModal(const std::string& focused) override;
  bool RunningModal() const { return modal_; }

  // The cursor the window shows while the mouse is over it.
  void SetWaitCursor(bool wait) { waitCursor_ = wait; }

 private:
  struct Button {
    std::string name;
    HWND window;
    int result;
  };

  LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l) override;
  void Arrange();
  WindowStrips Strips() const;
  void Paint();
  // Keys of the message box, before the controls see them; true when handled.
  bool HandleKey(const MSG& message);
  int FocusedButton() const;

  HWND memo_ = nullptr;
  HWND measuringMemo_ = nullptr;
  HWND progressBar_ = nullptr;
  WindowFont font_;
  std::unique_ptr<Bitmap> picture_;
  std::vector<Button> buttons_;
  std::vector<std::string> memoLines_;
  int picPanelWidth_ = WindowGeometry::pictureStripWidth;
  int progressBarHeight_ = 0;
  bool modal_ = false;
  int modalResult_ = 0;
  bool waitCursor_ = false;
};

}  // namespace vorda::gui
