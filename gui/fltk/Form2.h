// Form2: the one window that is the installer's message box and its progress display.
// It holds the panels, the measuring label, the picture, the memo, the progress bar and
// the button row, keeps them arranged as the client area changes, and runs the modal
// loop. What goes where, and when, is decided by the dialog driver in dialog/; this class
// only carries it out on FLTK. Nothing here fails: a missing picture leaves the image empty.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>

#include <memory>
#include <string>
#include <vector>

#include "dialog/DialogWidgets.h"
#include "gui/fltk/DialogButton.h"
#include "gui/fltk/Memo.h"
#include "gui/fltk/Picture.h"

namespace vorda::gui {

class Tform2 : public Fl_Double_Window, public DialogWidgets {
 public:
  Tform2();
  ~Tform2() override;
  Tform2(const Tform2&) = delete;
  Tform2& operator=(const Tform2&) = delete;

  // The components, named as the installer has always named them.
  Fl_Group* TopPanel;
  Fl_Box* TestLabel;
  Fl_Group* TopTopPanel;
  Fl_Group* PicPanel;
  Fl_Box* Image1;
  Fl_Group* rightPanel;
  Fl_Group* MemoPanel;
  Memo* Memo1;
  Fl_Progress* ProgressBar1;
  Fl_Group* BottomPanel;

  // Puts one line into TestLabel, lets it size itself and returns its size.
  Size MeasureLine(const std::string& line) const override;
  // As Memo1 wraps it.
  int DisplayLineCount(const std::string& line, int width) const override;

  void SetClientSize(int width, int height) override;
  void SetPicPanelWidth(int width) override;
  void SetProgressBarHeight(int height) override;
  void SetCaption(const std::string& caption) override;
  void SetPicture(const std::string& name) override;
  bool HasPicture() const { return picture_ != nullptr; }

  const std::vector<std::string>& MemoLines() const override { return Memo1->Lines(); }
  void SetMemoLines(const std::vector<std::string>& lines) override { Memo1->SetLines(lines); }

  void AddButton(const ButtonPlacement& placement) override;
  DialogButton* FindButton(const std::string& name) const;
  void FreeButton(const std::string& name) override;

  void SetProgress(int percent) override;

  // FLTK 1.3 declares shown() without const, though it only looks.
  bool IsShowing() const override { return const_cast<Tform2*>(this)->shown() != 0; }
  void CentreOnScreen() override;
  void ShowModeless() override;
  void Hide() override { hide(); }
  int RunModal(const std::string& focused) override;

  // The mouse cursor over the window, now and at every later showing.
  void SetShownCursor(Fl_Cursor shape);
  Fl_Cursor ShownCursor() const { return cursor_; }
  // Whether a modal showing is in progress.
  bool RunningModal() const { return runningModal_; }

  void show() override;
  void resize(int x, int y, int width, int height) override;

 private:
  static void WindowCallback(Fl_Widget* widget, void* data);
  static void ButtonCallback(Fl_Widget* widget, void* data);
  void Arrange();

  int picPanelWidth_ = WindowGeometry::pictureStripWidth;
  int progressBarHeight_ = 0;
  std::unique_ptr<Picture> picture_;
  bool runningModal_ = false;
  int modalResult_ = 0;
  Fl_Cursor cursor_ = FL_CURSOR_DEFAULT;
};

}  // namespace vorda::gui
