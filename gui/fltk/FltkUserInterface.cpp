#include "gui/fltk/FltkUserInterface.h"

#include <FL/Fl.H>

#include "gui/fltk/FolderBrowser.h"

namespace vorda::gui {
namespace {

// FLTK shows no CR; the LF CR pair becomes a plain line break.
std::string WithPlainLineBreaks(const std::string& text) {
  std::string result;
  const std::vector<std::string> lines = SplitMessageLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) result += (i == 0 ? "" : "\n") + lines[i];
  return result;
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

int FltkUserInterface::MessageDialog(const std::string& text, TDialogKind kind,
                                     TDialogButtons buttons, TLanguageCode language) {
  language_ = language;
  return DialogDriver::MessageDialog(text, kind, buttons, language);
}

void FltkUserInterface::ShowProgress(const std::string& text, int percent, TLanguageCode language,
                                     ProgressKind kind) {
  language_ = language;
  DialogDriver::ShowProgress(text, percent, language, kind);
}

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
  // Our own browser of FLTK widgets: the same on every machine, nothing loaded at run time.
  const std::string start = root.empty() ? "/" : root;
  const std::optional<std::string> chosen =
      RunFolderBrowser(start, WithPlainLineBreaks(title), language_);
  if (!chosen || chosen->empty()) return std::nullopt;  // closed without a choice
  // A folder is handed on without a trailing separator, the root excepted.
  std::string folder = WithoutTrailingSlashes(*chosen);
  // The browser opens with its start folder in the path field, so OK alone hands that
  // back. The start folder stands for the whole machine, not a folder picked in it.
  if (folder == WithoutTrailingSlashes(start)) return std::nullopt;
  return folder;
}

}  // namespace vorda::gui
