// Form1 on Win32: the language chooser, the program's main window. A radio group with
// "English" and "Deutsch" and the install button, which is disabled until a language is
// chosen. A change of selection, by the user or by program, calls OnRadioGroup1Click; a
// click on an item already selected does nothing. Closing the window ends the message
// loop. Nothing here fails toward the caller.
#pragma once

#include <functional>
#include <string>

#include "dialog/LanguageChooserView.h"
#include "gui/win32/FormWindow.h"
#include "gui/win32/WindowFont.h"
#include "platform/win32/WindowsApi.h"

namespace vorda::gui {

class TForm1 : public LanguageChooserView, public FormWindow {
 public:
  TForm1();
  ~TForm1() override;

  std::function<void()> OnRadioGroup1Click;
  std::function<void()> OnWeiterButtonClick;

  using FormWindow::Handle;
  HWND RadioGroup1() const { return group_; }
  HWND Item(int index) const { return items_[index]; }
  HWND weiterButton() const { return weiterButton_; }

  int SelectedIndex() const override;
  void SelectIndex(int index) override;
  void SetInstallButton(const std::string& caption, bool enabled) override;
  void HideChooser() override;
  void Terminate() override;

  void ShowCentred();
  // The main message loop, until Terminate or the window is closed; returns the exit code.
  int Run();
  // Hands one message of the loop on: the chooser's keys first (Tab, the arrow keys,
  // Enter), everything else to its window.
  void Dispatch(MSG& message);

 private:
  LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l) override;
  void Select(int index);
  // Windows reports an unchecked radio button that gets the focus other than by the mouse
  // as clicked; a focus the program moves must not choose a language.
  void FocusQuietly(HWND control);
  bool HandleKey(const MSG& message);

  HWND group_ = nullptr;
  HWND items_[2] = {nullptr, nullptr};
  HWND weiterButton_ = nullptr;
  WindowFont font_;
  bool focusingQuietly_ = false;
};

}  // namespace vorda::gui
