// The demo product "VORDA.exe": a small window that says which product it is and which
// arguments it was started with, so a newcomer sees the installer hand over to it. Started
// with "/cg" alone, it first makes its program group, the desktop entry "VORDA Control".
// When VORDA_DEMO_REPORT names a file, it writes the same facts there (one per line)
// instead of showing them, which is how the tests look at the hand-over.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "demo/ProgramGroup.h"
#include "payload/Product.h"
#include "platform/posix/PosixSystemServices.h"

int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (!arguments.empty()) arguments += ' ';
    arguments += argv[i];
  }

  vorda::PosixSystemServices system;
  std::string program = system.OwnExecutablePath();
  std::string group;
  std::string groupError;
  if (argc == 2 && argv[1] == vorda::ProductProgramArgument) {
    try {
      group = vorda::demo::MakeProgramGroup(system, program);
    } catch (const std::exception& error) {
      groupError = error.what();
    }
  }

  const char* report = std::getenv("VORDA_DEMO_REPORT");
  if (report != nullptr && *report != '\0') {
    // Renamed into place when complete, so a reader never sees half a report.
    std::string partial = std::string(report) + ".part";
    {
      std::ofstream out(partial, std::ios::binary);
      out << "program=" << program << "\nargument=" << arguments << "\n";
      if (!group.empty()) out << "group=" << group << "\n";
      if (!groupError.empty()) out << "group-error=" << groupError << "\n";
    }
    std::rename(partial.c_str(), report);
    return groupError.empty() ? 0 : 1;
  }

  std::string text = "VORDA-Control V0.95 Demo\n\nstarted with the argument: " +
                     (arguments.empty() ? std::string("(none)") : arguments);
  if (!group.empty()) text += "\n\nmenu entry: " + group;
  if (!groupError.empty()) text += "\n\nno menu entry: " + groupError;

  Fl_Window window(460, 190, "VORDA-Control");
  Fl_Box message(10, 10, 440, 130, text.c_str());
  message.align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  Fl_Button close(190, 150, 80, 28, "OK");
  close.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
  window.end();
  window.show();
  return Fl::run();
}
