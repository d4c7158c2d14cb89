// What the language chooser's logic needs of its window (Form1): the radio group's
// selection, the install button, and the way out. The FLTK and Win32 windows implement
// it; tests use a fake.
#pragma once

#include <string>

namespace vorda {

class LanguageChooserView {
 public:
  virtual ~LanguageChooserView() = default;

  // The selected item of RadioGroup1: 0 English, 1 Deutsch, -1 none.
  virtual int SelectedIndex() const = 0;
  // Selects an item by program. A change is reported like the user's own selection: the
  // window calls RadioGroup1Click before this returns.
  virtual void SelectIndex(int index) = 0;
  virtual void SetInstallButton(const std::string& caption, bool enabled) = 0;
  virtual void HideChooser() = 0;
  // Asks the application to end: the event loop stops and the program exits.
  virtual void Terminate() = 0;
};

}  // namespace vorda
