// The language chooser's logic: RadioGroup1Click sets the chosen language (German is the
// only one offered; choosing English apologises and switches to German), and
// weiterButtonClick hands the language over to the installation and then ends the
// program, whatever the installation did. An exception that escapes the installation is
// shown as an error message before the program ends.
#pragma once

#include <functional>

#include "dialog/LanguageChooserView.h"
#include "dialog/UserInterface.h"

namespace vorda {

class Language {
 public:
  using InstallHook = std::function<void(TLanguageCode)>;

  Language(LanguageChooserView& view, UserInterface& ui) : view_(view), ui_(ui) {}

  // 0 until a language was chosen, then 'g'.
  TLanguageCode ChosenLanguage() const { return chosenLanguage_; }

  // Runs the installation with the chosen language; set by main.
  void SetInstallHook(InstallHook hook) { install_ = std::move(hook); }

  void RadioGroup1Click();
  void weiterButtonClick();

 private:
  LanguageChooserView& view_;
  UserInterface& ui_;
  TLanguageCode chosenLanguage_ = 0;
  InstallHook install_;
};

}  // namespace vorda
