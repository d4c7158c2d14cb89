// Form1: the language chooser, the program's main window. It shows RadioGroup1 and
// weiterButton and reports their events to the handlers main wires in; the decisions are
// made by app/Language. Closing it through the window manager ends the program.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <functional>

#include "dialog/LanguageChooserView.h"
#include "gui/fltk/PushButton.h"
#include "gui/fltk/RadioGroup.h"

namespace vorda::gui {

class TForm1 : public Fl_Double_Window, public LanguageChooserView {
 public:
  TForm1();

  RadioGroup* RadioGroup1;
  PushButton* weiterButton;

  std::function<void()> OnRadioGroup1Click;
  std::function<void()> OnWeiterButtonClick;

  // Shows the window centred on the screen.
  void ShowCentred();
  bool TerminateRequested() const { return terminateRequested_; }

  int SelectedIndex() const override { return RadioGroup1->ItemIndex(); }
  // The focus goes with a selection made for the user, so that Space and the arrow keys
  // go on from the item now selected.
  void SelectIndex(int index) override;
  void SetInstallButton(const std::string& caption, bool enabled) override;
  void HideChooser() override { hide(); }
  void Terminate() override;

 private:
  static void WindowCallback(Fl_Widget* widget, void* data);

  bool terminateRequested_ = false;
};

}  // namespace vorda::gui
