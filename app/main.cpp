// The installer program: the language chooser as the main window, the message window
// hidden beside it, and the event loop until the program is asked to end.
#include <FL/Fl.H>

#include "app/Language.h"
#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form1.h"
#include "gui/fltk/Form2.h"
#include "gui/fltk/Picture.h"
#include "install/InstallSequence.h"
#include "platform/Environment.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixSystemServices.h"

int main() {
  using namespace vorda;

  const std::unique_ptr<gui::Picture> icon = gui::Picture::Load("VORDA");
  if (icon) Fl_Window::default_icon(&icon->Image());

  gui::TForm1 Form1;
  gui::Tform2 Form2;
  gui::FltkUserInterface ui(Form2);

  Language language(Form1, ui);
  Form1.OnRadioGroup1Click = [&] { language.RadioGroup1Click(); };
  Form1.OnWeiterButtonClick = [&] { language.weiterButtonClick(); };
  // The installation runs here, on the GUI thread, with the chosen language; when it
  // returns (or throws), weiterButtonClick ends the program.
  PosixFileSystem files;
  PosixSystemServices system;
  Environment environment{ui, files, system};
  language.SetInstallHook(
      [&environment](TLanguageCode chosen) { RunInstallation(chosen, environment); });

  Form1.ShowCentred();
  return Fl::run();
}
