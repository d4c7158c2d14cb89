// The widgets of the message and progress window, as a toolkit provides them: the strips,
// the caption and picture, the memo, the button row, the progress bar, showing and hiding,
// and the nested event loop of a modal showing. The dialog driver decides what they show
// and in which order; an implementation only carries it out on its toolkit. Nothing here
// fails toward the caller: a picture that cannot be loaded leaves the picture empty.
#pragma once

#include <string>
#include <vector>

#include "dialog/MessageLayout.h"

namespace vorda {

// The text metrics are those of the window's own font and memo.
class DialogWidgets : public TextMetrics {
 public:
  // The strips follow every change of size at once, as ArrangeStrips places them.
  virtual void SetClientSize(int width, int height) = 0;
  virtual void SetPicPanelWidth(int width) = 0;
  // A height of 0 hides the progress bar.
  virtual void SetProgressBarHeight(int height) = 0;

  virtual void SetCaption(const std::string& caption) = 0;
  // Loads a picture by name; an empty name, or one that cannot be loaded, empties Image1.
  virtual void SetPicture(const std::string& name) = 0;

  virtual const std::vector<std::string>& MemoLines() const = 0;
  virtual void SetMemoLines(const std::vector<std::string>& lines) = 0;

  // Makes a button on BottomPanel, owned by the window until it is freed.
  virtual void AddButton(const ButtonPlacement& placement) = 0;
  // Frees the button of that name; nothing happens when there is none.
  virtual void FreeButton(const std::string& name) = 0;

  virtual void SetProgress(int percent) = 0;

  virtual bool IsShowing() const = 0;
  // Centres the window on the screen at its present size.
  virtual void CentreOnScreen() = 0;
  // Shows the window where it stands, without blocking, and lets it paint.
  virtual void ShowModeless() = 0;
  virtual void Hide() = 0;
  // Shows the hidden window modally where it stands, with the keyboard focus on the button
  // named `focused` (on the window when there is no such button), and runs a nested event
  // loop until a button or closing the window ends it; the window is hidden again before
  // this returns. Returns the button's result, or idCancel when the window was closed any
  // other way.
  virtual int RunModal(const std::string& focused) = 0;
};

}  // namespace vorda
