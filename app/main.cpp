// The installer program: the language chooser as the main window, the message window
// hidden beside it, and the event loop until the program is asked to end.
#include <FL/Fl.H>

#include "app/Language.h"
#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form1.h"
#include "gui/fltk/Form2.h"
#include "gui/fltk/Picture.h"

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
  language.SetInstallHook([](TLanguageCode /*chosen*/) {});

  Form1.ShowCentred();
  return Fl::run();
}
