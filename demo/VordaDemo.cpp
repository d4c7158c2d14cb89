// The demo product "VORDA.exe": a small window that says which product it is and which
// arguments it was started with, so a newcomer sees the installer hand over to it.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <string>

int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (!arguments.empty()) arguments += ' ';
    arguments += argv[i];
  }
  if (arguments.empty()) arguments = "(none)";
  const std::string text = "VORDA-Control V0.95 Demo\n\nstarted with the argument: " + arguments;

  Fl_Window window(380, 150, "VORDA-Control");
  Fl_Box message(10, 10, 360, 90, text.c_str());
  message.align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  Fl_Button close(150, 110, 80, 28, "OK");
  close.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
  window.end();
  window.show();
  return Fl::run();
}
