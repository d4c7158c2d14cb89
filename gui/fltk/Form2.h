// Form2: the one window that is the installer's message box and its progress display.
// It holds the panels, the measuring label, the picture, the memo, the progress bar and
// the button row, keeps them arranged as the client area changes, and runs the modal
// loop. What goes where for a given message is decided by the layout in dialog/; this
// class only applies it. Nothing here fails: a missing picture leaves the image empty.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>

#include <memory>
#include <string>

#include "dialog/MessageLayout.h"
#include "gui/fltk/DialogButton.h"
#include "gui/fltk/Memo.h"
#include "gui/fltk/Picture.h"

namespace vorda::gui {

class Tform2 : public Fl_Double_Window {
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
  TextMetrics::Size MeasureWithTestLabel(const std::string& line);

  void SetClientSize(int width, int height);
  void SetPicPanelWidth(int width);
  void SetProgressBarHeight(int height);
  // Loads a picture by name; an empty name, or one that cannot be loaded, empties Image1.
  void SetPicture(const std::string& name);
  bool HasPicture() const { return picture_ != nullptr; }

  DialogButton* AddButton(const ButtonPlacement& placement);
  DialogButton* FindButton(const std::string& name) const;
  void FreeButton(const std::string& name);

  // Shows the window modally, centred, with the focus on the leftmost button, and runs a
  // nested event loop until a button ends it. Returns that button's result, or idCancel
  // when the window was closed any other way.
  int ShowModal();
  // Shows the window centred without blocking.
  void ShowCentred();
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
  void Centre();

  int picPanelWidth_ = WindowGeometry::pictureStripWidth;
  int progressBarHeight_ = 0;
  std::unique_ptr<Picture> picture_;
  bool runningModal_ = false;
  int modalResult_ = 0;
  Fl_Cursor cursor_ = FL_CURSOR_DEFAULT;
};

}  // namespace vorda::gui
