// The Windows installer program: COM for the GUI thread, the language chooser as the main
// window, the message window hidden beside it, and the message loop until the program is
// asked to end. The installation runs inside the install button's handler.
#include "app/Language.h"
#include "gui/win32/Form1.h"
#include "gui/win32/Form2.h"
#include "gui/win32/Win32UserInterface.h"
#include "install/InstallSequence.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32SystemServices.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace vorda;

  win32::ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  gui::TForm1 Form1;
  gui::Tform2 Form2;
  gui::Win32UserInterface ui(Form2);
  Win32FileSystem files;
  Win32SystemServices system;
  Environment environment{ui, files, system};

  Language language(Form1, ui);
  Form1.OnRadioGroup1Click = [&] { language.RadioGroup1Click(); };
  Form1.OnWeiterButtonClick = [&] { language.weiterButtonClick(); };
  language.SetInstallHook([&](TLanguageCode chosen) { RunInstallation(chosen, environment); });

  Form1.ShowCentred();
  return Form1.Run();
}
