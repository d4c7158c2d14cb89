#include "app/OpenDisplay.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>

namespace vorda {
namespace {

std::string shownText;
int shownStatus = 1;

// The toolkit ends the program through this when the display cannot be opened.
[[noreturn]] void ReportNoDisplay(const char*, ...) {
  std::fputs(shownText.c_str(), stderr);
  std::exit(shownStatus);
}

}  // namespace

bool OpenDisplay(const std::string& noDisplayText, int exitStatus) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  shownText = noDisplayText;
  shownStatus = exitStatus;
  auto toolkitFatal = Fl::fatal;
  Fl::fatal = ReportNoDisplay;
  fl_open_display();
  Fl::fatal = toolkitFatal;
  return true;
}

}  // namespace vorda
