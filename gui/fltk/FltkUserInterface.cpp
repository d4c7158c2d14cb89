#include "gui/fltk/FltkUserInterface.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>

namespace vorda::gui {
namespace {

// Window titles and the chooser show no CR; the LF CR pair becomes a plain line break.
std::string WithPlainLineBreaks(const std::string& text) {
  std::string result;
  const std::vector<std::string> lines = SplitMessageLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) result += (i == 0 ? "" : "\n") + lines[i];
  return result;
}

}  // namespace

void FltkUserInterface::ProcessMessages() {
  Fl::check();
}

void FltkUserInterface::SetCursor(CursorShape shape) {
  cursor_ = shape;
  ApplyCursor();
  Fl::flush();
}

void FltkUserInterface::ApplyCursor() {
  const Fl_Cursor cursor = cursor_ == CursorShape::Hourglass ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT;
  for (Fl_Window* window = Fl::first_window(); window != nullptr;
       window = Fl::next_window(window)) {
    window->cursor(cursor);
  }
  // The message window takes it at its next showing too, as one cursor for the screen.
  form_.SetShownCursor(cursor);
}

std::optional<std::string> FltkUserInterface::BrowseForFolder(const std::string& root,
                                                              const std::string& title) {
  // FLTK's own chooser: the same on every machine, and nothing loaded at run time.
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
  const std::string instruction = WithPlainLineBreaks(title);
  chooser.title(instruction.c_str());
  chooser.directory(root.empty() ? "/" : root.c_str());
  if (chooser.show() != 0) return std::nullopt;  // closed without a choice, or failed
  const char* chosen = chooser.filename();
  if (chosen == nullptr || *chosen == '\0') return std::nullopt;
  std::string folder = chosen;
  // A folder is handed on without a trailing separator, the root excepted.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace vorda::gui
