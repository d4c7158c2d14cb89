// The installation with windows, as the FLTK and the Win32 program both run it once their
// toolkit is ready: the log opened, the language chooser with the installation behind its
// install button, and the outcome logged when the chooser's event loop ends.
#pragma once

#include <functional>
#include <string>

#include "app/CommandLine.h"
#include "app/Language.h"
#include "dialog/LanguageChooserView.h"
#include "dialog/UserInterface.h"
#include "platform/FileSystem.h"
#include "platform/SystemServices.h"

namespace vorda {

// What the toolkit does for the run.
struct ChooserWindow {
  LanguageChooserView& view;
  // Hands the chooser's clicks (the radio group, the install button) to the logic.
  std::function<void(Language&)> connect;
  // Shows the chooser and runs the event loop until the program is to end.
  std::function<void()> showAndRun;
  // Says why the run cannot start, on the starter's console.
  std::function<void(const std::string&)> complain;
};

// Hands the clicks of a chooser window to the logic; the FLTK and the Win32 Form1 name
// them alike.
template <typename ChooserForm>
std::function<void(Language&)> ClicksOf(ChooserForm& form) {
  return [&form](Language& language) {
    form.OnRadioGroup1Click = [&language] { language.RadioGroup1Click(); };
    form.OnWeiterButtonClick = [&language] { language.weiterButtonClick(); };
  };
}

// `windowUi` is the message window's. The log the command line names must have passed
// LogFileRefusal already. Closing the chooser without installing counts as cancelled, and
// so does a cancel request (a signal) that ended the loop before the installation was
// done. Returns the exit status.
int RunWindowedInstall(const CommandLine& line, ChooserWindow& chooser, UserInterface& windowUi,
                       FileSystem& files, SystemServices& system);

}  // namespace vorda
