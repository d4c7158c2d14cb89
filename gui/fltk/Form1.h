// Form1: the language chooser, the program's main window. It shows RadioGroup1 and
// weiterButton and reports their events to the handlers main wires in; the decisions are
// made by app/Language. Closing it through the window manager ends the program.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <functional>

#include "app/LanguageChooserView.h"
#include "gui/fltk/RadioGroup.h"

namespace vorda::gui {

class TForm1 : public Fl_Double_Window, public LanguageChooserView {
 public:
  TForm1();

  RadioGroup* RadioGroup1;
  Fl_Button* weiterButton;

  std::function<void()> OnRadioGroup1Click;
  std::function<void()> OnWeiterButtonClick;

  // Shows the window centred on the screen.
  void ShowCentred();
  bool TerminateRequested() const { return terminateRequested_; }

  int SelectedIndex() const override { return RadioGroup1->ItemIndex(); }
  void SelectIndex(int index) override { RadioGroup1->SelectItem(index); }
  void SetInstallButton(const std::string& caption, bool enabled) override;
  void HideChooser() override { hide(); }
  void Terminate() override;

 private:
  static void WindowCallback(Fl_Widget* widget, void* data);

  bool terminateRequested_ = false;
};

}  // namespace vorda::gui
