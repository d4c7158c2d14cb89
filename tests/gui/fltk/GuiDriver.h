// Drives the real FLTK windows from inside a test: keys and mouse clicks delivered through
// FLTK's own event dispatch, steps run while a modal dialog's nested loop is waiting, and
// screenshots written to the build's screenshots folder for a person to look at.
#pragma once

#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <string>
#include <vector>

#include "gui/fltk/Form2.h"

namespace vorda::testing {

// A key press as the window would get it from the keyboard.
void PressKey(Fl_Window& window, int key);
// A left click in the middle of a widget.
void Click(Fl_Window& window, Fl_Widget& widget);
// The window's pixels as a PNG in the screenshots folder.
void SaveScreenshot(Fl_Window& window, const std::string& name);

// A format-32 property of a shown window, as the window manager would read it.
std::vector<unsigned long> WindowProperty(Fl_Window& window, const char* name);
unsigned long AtomNamed(const char* name);

// Runs `steps` one after another, each in its own turn of the event loop, once `form`
// shows modally. Should the dialog still show a while after the last step (or never
// appear to run them), the test fails and the dialog is closed, so a test never hangs.
class DialogScript {
 public:
  using Step = std::function<void(gui::Tform2&)>;

  DialogScript(gui::Tform2& form, std::vector<Step> steps);
  ~DialogScript();
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // How many times the script found the dialog showing and started on it.
  int DialogsSeen() const { return dialogsSeen_; }
  bool Finished() const { return next_ >= steps_.size(); }

 private:
  static void Tick(void* data);

  gui::Tform2& form_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int dialogsSeen_ = 0;
  int idleTicks_ = 0;
  bool wasModal_ = false;
};

// A step that notes the dialog's text in `noted` and presses its button labelled `caption`;
// a dialog without that button fails the test and is closed.
DialogScript::Step PressAndNote(std::vector<std::string>& noted, std::string caption);

}  // namespace vorda::testing
